#!/usr/bin/env bash
# Measures the saver beside a minimal Win32 program that only shows one topmost
# window (tools/win/minimal_window.cpp), same machine, same run, on a virtual
# display of 1920 x 1080:
#   - time from process start until the covering window is visible, and until
#     the screen shows the window's own picture (the snapshot, for the saver):
#     the probe starts the program over a small window that flickers, and the
#     screen there stops changing once the program's picture covers it;
#   - peak memory (the Windows peak working set, and the peak resident size of
#     the Wine process);
#   - CPU use over a minute at Speed 0 (the saver's own process, and the X
#     server and Wine server that do work on its behalf).
#
#   tools/measure.sh [--build-dir DIR] [--seconds N] [--launches K]
#
# The figures are printed as a table; nothing fails on a slow machine.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

build="$repo/build/win32"
seconds=60
launches=5
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build=$(mkdir -p "$2" && cd "$2" && pwd); shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --launches) launches=$2; shift 2 ;;
    *) echo "measure.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

tools/build-win32.sh "$build" Tessellon probe minimal_window wineprefix

export TESSELLON_SCREEN=1920x1080x24 TESSELLON_USE_DISPLAY=0
source tools/wine-session.sh "$build"
wine_session_start
trap wine_session_stop EXIT
export TESSELLON_BUILD="$build" TESSELLON_XVFB_PID="$_ws_xvfb_pid"
echo "measure.sh: display $DISPLAY at $TESSELLON_SCREEN, $(nproc) cores"

python3 - "$seconds" "$launches" <<'EOF'
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "e2e"))
import harness as h

seconds, launches = int(sys.argv[1]), int(sys.argv[2])
tick = os.sysconf("SC_CLK_TCK")
prefix = os.environ["WINEPREFIX"]


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def unix_pid(image):
    """The Wine process of our prefix whose command line names the image."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            cmdline = open(f"/proc/{entry}/cmdline", "rb").read().decode(errors="replace")
            environ = open(f"/proc/{entry}/environ", "rb").read().decode(errors="replace")
        except OSError:
            continue
        if image.lower() in cmdline.lower() and f"WINEPREFIX={prefix}\0" in environ + "\0":
            return int(entry)
    return None


def wineserver_pid():
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                exe = os.readlink(f"/proc/{entry}/exe")
                environ = open(f"/proc/{entry}/environ", "rb").read().decode(errors="replace")
            except OSError:
                continue
            if "wineserver" in exe and f"WINEPREFIX={prefix}" in environ:
                return int(entry)
    return None


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / tick


def peak_rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def end(pid):
    """Ends the program as a user would: a 1-pixel nudge, then a key."""
    h.mouse_by(1, 0)
    time.sleep(0.3)
    h.key("space")
    h.wait_for(lambda: not os.path.exists(f"/proc/{pid}"), "the program to end", timeout=30)


programs = [("minimal window", h.BUILD / "tools" / "minimal_window.exe", []),
            ("Tessellon /s", h.SAVER, ["/s"])]
results = {}
h.mouse_to(960, 540)
for name, path, args in programs:
    visible, shown = [], []
    # "Really Slow" while the start is timed, so no painting step changes the
    # screen in the second the probe waits for it to settle.
    for run in range(launches + 1):
        launch = h.probe("reg-delete", "reg-dword", "Speed", "3", "launch-time", wine_path(path), *args)[-1]
        if "error" in launch:
            sys.exit(f"measure.sh: {name}: {launch}")
        pid = h.wait_for(lambda: unix_pid(path.name), f"the Wine process of {name}")
        if run > 0:  # the first start warms the caches
            visible.append(launch["visible_ms"])
            shown.append(launch["shown_ms"])
        end(pid)
    # Then a run at "Fast" for the CPU and memory figures.
    launch = h.probe("reg-delete", "reg-dword", "Speed", "0", "launch-time", wine_path(path), *args)[-1]
    pid = h.wait_for(lambda: unix_pid(path.name), f"the Wine process of {name}")
    server, xvfb = wineserver_pid(), int(os.environ["TESSELLON_XVFB_PID"])
    before = {p: cpu_seconds(p) for p in (pid, server, xvfb)}
    start = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - start
    used = {p: (cpu_seconds(p) - before[p]) / wall * 100 for p in before}
    memory = h.memory(launch["pid"])
    results[name] = dict(visible=statistics.median(visible), shown=statistics.median(shown),
                         shown_min=min(shown), shown_max=max(shown),
                         working_set=memory.get("peak_working_set", 0) // 1024,
                         rss=peak_rss_kib(pid), cpu=used[pid], cpu_x=used[xvfb], cpu_server=used[server])
    end(pid)
h.clear_settings()

rows = [("start to covering window visible, ms (median of %d)" % launches, "visible", "%.0f"),
        ("start to its picture on the screen, ms (median)", "shown", "%.0f"),
        ("  fastest .. slowest, ms", None, None),
        ("peak working set (Windows), KiB", "working_set", "%d"),
        ("peak resident size of the Wine process, KiB", "rss", "%d"),
        ("CPU of the process over %d s at Speed 0, %% of one core" % seconds, "cpu", "%.2f"),
        ("CPU of the X server meanwhile, %", "cpu_x", "%.2f"),
        ("CPU of the Wine server meanwhile, %", "cpu_server", "%.2f")]
names = [p[0] for p in programs]
print()
print("%-56s %16s %16s" % ("", *names))
for label, key, fmt in rows:
    if key is None:
        cells = ["%.0f .. %.0f" % (results[n]["shown_min"], results[n]["shown_max"]) for n in names]
    else:
        cells = [fmt % results[n][key] for n in names]
    print("%-56s %16s %16s" % (label, *cells))
EOF
