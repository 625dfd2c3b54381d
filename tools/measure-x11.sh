#!/usr/bin/env bash
# Times the X11 module's first picture beside the bundled slidescreen, both
# started as the daemon starts them (tools/x11/measure_first_picture.py), then
# measures the X11 module (optimised build) at Speed fast in a full-screen
# window of its own over a known desktop picture, on virtual displays of
# 1920 x 1080 and 7680 x 2160, through MIT-SHM and through XPutImage
# (-no-shm), all in one run, side by side: CPU of the module and of its X
# server over the same stretch, and the module's peak resident size. Each
# case has an X server of its own; the cases run at the same time. Over the
# same stretch, at 1920 x 1080: the system calls per tick of one more module
# (counted by strace -c), and the CPU of a module whose window is covered
# whole (and of its X server), which should be nothing.
#
#   tools/measure-x11.sh [--seconds N] [--rounds N] [--size S] [--build-dir DIR]
#
#   --rounds N the first picture's rounds for each program and size (default 9)
#   --size S   the module's cube size (default regular; small has the most
#              grid strips to send at each pass start)
#
# The figures are printed as a table; nothing fails on a slow machine.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=60
rounds=9
size=regular
build=build/release
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "measure-x11.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
  esac
done
case "$seconds$rounds" in ''|*[!0-9]*) echo "measure-x11.sh: --seconds and --rounds take whole numbers" >&2; exit 2 ;; esac

tools/build-x11.sh "$build"
echo "measure-x11.sh: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), ${seconds} s per case, size $size"
TESSELLON_X11_BUILD="$build" python3 tools/x11/measure_first_picture.py --rounds "$rounds"

TESSELLON_X11_BUILD="$build" python3 - "$seconds" "$size" <<'PY'
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "x11"))
import xharness as x

seconds, size = int(sys.argv[1]), sys.argv[2]
tick = os.sysconf("SC_CLK_TCK")


def cpu(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def peak_rss_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


cases = []
for geometry in ("1920x1080", "7680x2160"):
    for mode, args in (("MIT-SHM", []), ("XPutImage", ["-no-shm"])):
        server = x.XServer(geometry + "x24").use()
        width, height = geometry.split("x")
        x.Host(0, 0, int(width), int(height))
        x.desktop_shown()
        module = x.Module("-fullscreen", "-speed", "fast", "-size", size, *args)
        x.wait_for(lambda: x.visible_window("Tessellon"), "the module's window")
        cases.append((geometry, mode, server, module))

# One module traced for its system calls, one in a window covered whole.
x.XServer("1920x1080x24").use()
x.Host(0, 0, 1920, 1080)
x.desktop_shown()
traced = x.Module("-fullscreen", "-speed", "fast", "-size", size)
x.wait_for(lambda: x.visible_window("Tessellon"), "the traced module's window")
covered_server = x.XServer("1920x1080x24").use()
host = x.Host(0, 0, 1920, 1080)
x.desktop_shown()
covered = x.Module("-window-id", host.window, "-speed", "fast", "-size", size, env={"TESSELLON_GETIMAGE": ""})
x.wait_for(lambda: x.segments(covered.pid), "the covered module's picture")
x.Host(0, 0, 1920, 1080)  # over all of it

time.sleep(2)  # past the first picture
counts = os.path.join(tempfile.mkdtemp(prefix="tessellon-measure-"), "strace-c")
strace = subprocess.Popen(["strace", "-c", "-f", "-o", counts, "-p", str(traced.pid)], stderr=subprocess.DEVNULL)
time.sleep(0.5)  # attached
before = {id(c): (cpu(c[3].pid), cpu(c[2].process.pid)) for c in cases}
covered_before = cpu(covered.pid), cpu(covered_server.process.pid)
started = time.monotonic()
time.sleep(seconds)
wall = time.monotonic() - started
strace.send_signal(signal.SIGINT)
strace.wait(30)
traced_wall = time.monotonic() - started + 0.5
print()
print("%-11s %-10s %14s %14s %18s" % ("screen", "copy", "module CPU %", "Xvfb CPU %", "module peak RSS"))
for c in cases:
    geometry, mode, server, module = c
    m0, s0 = before[id(c)]
    module_cpu = (cpu(module.pid) - m0) / wall * 100
    server_cpu = (cpu(server.process.pid) - s0) / wall * 100
    print("%-11s %-10s %14.2f %14.2f %14d KiB" % (geometry, mode, module_cpu, server_cpu, peak_rss_kib(module.pid)))
    module.terminate()

with open(counts) as summary:  # "100.00 SECONDS USECS/CALL CALLS [ERRORS] total"
    calls = next((int(line.split()[3]) for line in summary if line.split()[-1:] == ["total"]), 0)
shutil.rmtree(os.path.dirname(counts), ignore_errors=True)
print()
print("tick at 1920x1080, MIT-SHM: %.1f system calls per tick (strace -c over %.0f s, one tick per 150 ms)"
      % (calls / (traced_wall / 0.150), traced_wall))
print("covered whole at 1920x1080: module CPU %.3f %%, Xvfb CPU %.3f %%"
      % ((cpu(covered.pid) - covered_before[0]) / wall * 100,
         (cpu(covered_server.process.pid) - covered_before[1]) / wall * 100))
PY
