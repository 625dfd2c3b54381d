#!/usr/bin/env bash
# Times the X11 module's first picture beside the bundled slidescreen, both
# started as the daemon starts them and each in a window of its own
# (bench/x11/measure_first_picture.py), then
# measures the X11 module (optimised build) at Speed fast in a full-screen
# window of its own over a known desktop picture, on virtual displays of
# 1920 x 1080 and 7680 x 2160, through MIT-SHM and through XPutImage
# (-no-shm), beside the floor: a minimal MIT-SHM loop (bench/x11/
# x11_minimal_loop: every 150 ms one 124 x 124 square, XShmPutImage, XSync),
# all in one run, side by side: CPU of each program and of its X server over
# the same stretch, the ratios to the loop's, and the peak resident sizes.
# Each case has an X server of its own; the cases run at the same time. Over
# the same stretch, at 1920 x 1080: the system calls per tick of one more
# module and one more loop (counted by strace -c), and the CPU of a module
# whose window is covered whole (and of its X server), which should be
# nothing. CPU is read in nanoseconds (/proc/PID/task/*/schedstat): the
# shares are hundredths of a per cent.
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
TESSELLON_X11_BUILD="$build" python3 bench/x11/measure_first_picture.py --rounds "$rounds"

TESSELLON_X11_BUILD="$build" python3 - "$seconds" "$size" <<'PY'
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "x11"))
sys.path.insert(0, os.path.join(os.getcwd(), "tools"))
sys.path.insert(0, os.path.join(os.getcwd(), "tests", "support"))
import xharness as x
from measure_saver import peak_rss_kib
from procstat import cpu_seconds as cpu

seconds, size = int(sys.argv[1]), sys.argv[2]
interval = 0.150  # Speed fast, and the loop's
LOOP = x.BUILD / "bench" / "x11" / "x11_minimal_loop"


def start(geometry, args, program=x.MODULE):
    """A server of its own with the desktop picture, the program full screen over it."""
    server = x.Xvfb(geometry + "x24").use()
    width, height = geometry.split("x")
    x.Host(0, 0, int(width), int(height))
    x.desktop_shown()
    process = x.Module(*args, program=program)
    name = "Tessellon" if program == x.MODULE else "x11_minimal_loop"
    x.wait_for(lambda: x.visible_window(name), f"the window of {process.args} at {geometry}")
    return server, process


module_args = ["-fullscreen", "-speed", "fast", "-size", size]
cases = []
for geometry in ("1920x1080", "7680x2160"):
    for copy, args, program in (("loop", [], LOOP), ("MIT-SHM", [], x.MODULE), ("XPutImage", ["-no-shm"], x.MODULE)):
        cases.append((geometry, copy, *start(geometry, module_args + args if program == x.MODULE else args, program)))

# One module and one loop traced for their system calls, one module in a
# window covered whole.
traced = [("module:", start("1920x1080", module_args)[1]), ("loop:", start("1920x1080", [], LOOP)[1])]
covered_server = x.Xvfb("1920x1080x24").use()
host = x.Host(0, 0, 1920, 1080)
x.desktop_shown()
covered = x.Module("-window-id", host.window, "-speed", "fast", "-size", size, env={"TESSELLON_GETIMAGE": ""})
x.wait_for(lambda: x.segments(covered.pid), "the covered module's picture")
x.Host(0, 0, 1920, 1080)  # over all of it

time.sleep(2)  # past the first picture
counts_dir = tempfile.mkdtemp(prefix="tessellon-measure-")
counts = [os.path.join(counts_dir, f"strace-{i}") for i in range(len(traced))]
straces = [subprocess.Popen(["strace", "-c", "-f", "-o", out, "-p", str(p.pid)], stderr=subprocess.DEVNULL)
           for (_, p), out in zip(traced, counts)]
time.sleep(0.5)  # attached
watched = [c[3].pid for c in cases] + [c[2].process.pid for c in cases] + [covered.pid, covered_server.process.pid]
before = {pid: cpu(pid) for pid in watched}
started = time.monotonic()
time.sleep(seconds)
wall = time.monotonic() - started
share = {pid: (cpu(pid) - before[pid]) / wall * 100 for pid in watched}  # per cent of one core
for strace in straces:
    strace.send_signal(signal.SIGINT)
for strace in straces:
    strace.wait(30)
traced_wall = time.monotonic() - started + 0.5
print()
print("load average (1, 5, 15 min) over the stretch's end: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
print("%-11s %-10s %12s %8s %12s %8s %14s" % ("screen", "copy", "program CPU %", "/ loop", "Xvfb CPU %", "/ loop",
                                              "peak RSS"))
floor = {}
for geometry, copy, server, program in cases:
    mine, its_server = share[program.pid], share[server.process.pid]
    if copy == "loop":
        floor[geometry] = mine, its_server
    loop, loop_server = floor[geometry]
    print("%-11s %-10s %13.4f %7.2fx %12.4f %7.2fx %10d KiB"
          % (geometry, copy, mine, mine / loop if loop else float("inf"), its_server,
             its_server / loop_server if loop_server else float("inf"), peak_rss_kib(program.pid)))
    program.terminate()

print()
for (name, program), out in zip(traced, counts):
    with open(out) as summary:  # "100.00 SECONDS USECS/CALL CALLS [ERRORS] total"
        calls = next((int(line.split()[3]) for line in summary if line.split()[-1:] == ["total"]), 0)
    print("tick at 1920x1080, %-8s %.1f system calls per tick (strace -c over %.0f s, one tick per 150 ms)"
          % (name, calls / (traced_wall / interval), traced_wall))
shutil.rmtree(counts_dir, ignore_errors=True)
print("covered whole at 1920x1080: module CPU %.4f %%, Xvfb CPU %.4f %%"
      % (share[covered.pid], share[covered_server.process.pid]))
PY
