#!/usr/bin/env bash
# Measures the Wayland module (optimised build) on headless sway, side by
# side in one run: for a 1920 x 1080 output at scale 1 and at scale 1.5 (the
# same pixels, a smaller logical size, shown through a viewport) and a
# 7680 x 2160 one, the CPU (% of one core) of the module at Speed fast and of
# its compositor over 60 s, beside the same compositor with no client (the
# floor); the module's peak RSS against W x H x 4 x buffers + 2 MB, and the
# ratios of scale 1.5 to scale 1 beside the ratio of their pixels (1); and
# the time from its first request to the compositor's first frame with the
# desktop picture (median of 3).
#
#   tools/measure-wayland.sh [--seconds N] [--build-dir DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/release
seconds=60
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    *) echo "measure-wayland.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "measure-wayland.sh: --seconds takes a whole number" >&2; exit 2 ;; esac
tools/setup.sh >/dev/null
if [ "$build" = build/release ]; then cmake --preset release >/dev/null; fi
cmake --build "$build" --target tessellon-wayland wayland_pointer >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=("1920 1080" "7680 2160")
for size in "${sizes[@]}"; do
  read -r w h <<<"$size"
  tools/desktop-picture.sh "$work/desktop-$w.bmp" "$w" "$h"
  convert "$work/desktop-$w.bmp" "$work/desktop-$w.png"
done

TESSELLON_WAYLAND_BUILD="$build" python3 - "$work" "$seconds" <<'PY'
import os
import re
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.getcwd(), "tests", "wayland"))
sys.path.insert(0, os.path.join(os.getcwd(), "tests", "support"))
import wharness as w
from compositors import Sway
from procstat import cpu_seconds as cpu

work, seconds = sys.argv[1], int(sys.argv[2])
SIZES = [(1920, 1080, 1), (1920, 1080, 1.5), (7680, 2160, 1)]
BUFFERS = 2


def compositor(width, height, scale):
    sway = Sway()
    sway.show_desktop("HEADLESS-1", width, height, scale=scale, picture=f"{work}/desktop-{width}.png")
    return sway


def label(width, height, scale):
    return f"{width:>5} x {height:<4} @ {scale:<3}"


def start_ms(width, height, scale):
    """First request to the first frame callback after the picture, from the protocol log."""
    sway = compositor(width, height, scale)
    module = w.Module(sway, "-speed", "really-slow", env={"WAYLAND_DEBUG": "1", "ASAN_OPTIONS": None})
    shown = w.wait_for(lambda: w.frames_shown(module), "the first frame", timeout=60)[0]
    first = re.match(r"\[\s*(\d+\.\d+)\]", module.stderr()).group(1)
    module.terminate()
    sway.stop()
    return shown - float(first)


def memory_kib(pid):
    """Peak RSS and the present resident shared memory, anonymous memory and file pages."""
    fields = {}
    for line in open(f"/proc/{pid}/status"):
        key, _, value = line.partition(":")
        if key in ("VmHWM", "RssShmem", "RssAnon", "RssFile"):
            fields[key] = int(value.split()[0])
    return fields


runs = []
for width, height, scale in SIZES:
    floor = compositor(width, height, scale)
    busy = compositor(width, height, scale)
    module = w.Module(busy, "-speed", "fast", env={"ASAN_OPTIONS": None})
    runs.append(((width, height, scale), floor, busy, module))
w.wait_for(lambda: all(m.running() for *_, m in runs), "the modules")
time.sleep(2)  # past the start
before = [(cpu(f.process.pid), cpu(b.process.pid), cpu(m.pid)) for _, f, b, m in runs]
time.sleep(seconds)
after = [(cpu(f.process.pid), cpu(b.process.pid), cpu(m.pid)) for _, f, b, m in runs]

print(f"CPU over {seconds} s at Speed fast, % of one core (headless sway, pixman):")
print(f"{'output':>18} {'module':>8} {'sway+module':>12} {'sway alone':>11}")
cpu, peak = {}, {}
for (size, floor, busy, module), b, a in zip(runs, before, after):
    pct = [100 * (a[i] - b[i]) / seconds for i in range(3)]
    cpu[size] = pct[2]
    print(f"{label(*size)} {pct[2]:>8.3f} {pct[1]:>12.2f} {pct[0]:>11.2f}")
print("\nPeak RSS of the module:")
for size, floor, busy, module in runs:
    width, height, _ = size
    m = {k: v / 1024 for k, v in memory_kib(module.pid).items()}
    peak[size] = m["VmHWM"]
    budget = (width * height * 4 * BUFFERS + 2 * 1024 * 1024) / (1024 * 1024)
    print(f"{label(*size)} {m['VmHWM']:8.1f} MiB against {budget:.1f} MiB (W x H x 4 x {BUFFERS} + 2 MB);"
          f" now buffers {m['RssShmem']:.1f}, heap and stacks {m['RssAnon']:.1f}, code and libraries {m['RssFile']:.1f}")
one, fractional = SIZES[0], SIZES[1]
print(f"\nScale 1.5 against scale 1 at {one[0]} x {one[1]} pixels: CPU {cpu[fractional] / max(cpu[one], 1e-9):.2f},"
      f" peak RSS {peak[fractional] / peak[one]:.2f}, pixels 1.00")
for size, floor, busy, module in runs:
    module.terminate()
    floor.stop()
    busy.stop()

print("\nFirst request to the first frame with the desktop picture (median of 3):")
for size in SIZES:
    times = [start_ms(*size) for _ in range(3)]
    print(f"{label(*size)} {statistics.median(times):8.1f} ms  ({', '.join(f'{t:.1f}' for t in times)})")
PY
