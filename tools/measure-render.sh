#!/usr/bin/env bash
# The renderer's steps per second beside the painter's own, same machine, same
# run, at 1920 x 1080 and 7680 x 2160 ("Regular" cubes, 68 pixels):
#   - the painter: bench/PainterBench.cpp's BM_DrawStep (the bench preset),
#     the painter's own sequence of steps, nothing sent anywhere;
#   - tessellon-render (the release preset) over a desktop picture of that size:
#     painting only (-every larger than the steps: one frame written), into an
#     animated WebP at every step and at every tenth, and PNG frames at every
#     hundredth step;
# each as steps per second (wall time of the whole run: reading the picture,
# painting, encoding, writing) and as the ratio painter / renderer, the best
# of --rounds rounds.
#
#   tools/measure-render.sh [--rounds R] [--steps N] [--screens "WxH ..."]
#
#   --rounds R      rounds per figure (default 3)
#   --steps N       steps of each WebP run (default 300; painting only takes 10 N)
#   --screens LIST  the sizes (default "1920x1080 7680x2160")
#
# The figures are printed as a table; nothing fails on a slow machine.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

rounds=3
steps=300
screens="1920x1080 7680x2160"
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --steps) steps=$2; shift 2 ;;
    --screens) screens=$2; shift 2 ;;
    -h|--help) sed -n '2,20p' "$0"; exit 0 ;;
    *) echo "measure-render.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

cmake --preset bench >/dev/null && cmake --build --preset bench --target core_bench >/dev/null
cmake --preset release >/dev/null && cmake --build --preset release --target tessellon-render >/dev/null
work=$(mktemp -d /tmp/tessellon-measure-render-XXXXXX)
trap 'rm -rf "$work"' EXIT
for screen in $screens; do
  tools/desktop-picture.sh "$work/desktop-$screen.bmp" "${screen%x*}" "${screen#*x}"
  convert "$work/desktop-$screen.bmp" -strip "$work/desktop-$screen.png"
done

python3 - "$repo" "$work" "$rounds" "$steps" $screens <<'PY'
import json
import os
import shutil
import subprocess
import sys
import time

repo, work, rounds, steps, screens = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]
bench = os.path.join(repo, "build", "bench", "bench", "core_bench")
render = os.path.join(repo, "build", "release", "src", "render", "tessellon-render")


def painter_steps_per_second(width, height):
    # The bench's cubes are 128 and 34; the renderer's here are 68: both are
    # reported, and the ratio uses their mean, the step's cost being that of
    # one cell and, once a pass, the lines.
    out = subprocess.run([bench, f"--benchmark_filter=BM_DrawStep/w:{width}/h:{height}/",
                          f"--benchmark_repetitions={rounds}", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True, timeout=900).stdout
    rates = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("run_type") == "iteration":
            cube = int(b["name"].split("C:")[1].split("/")[0])
            seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[b["time_unit"]]
            rates[cube] = max(rates.get(cube, 0), 1 / seconds)
    return rates


def render_steps_per_second(screen, count, *options):
    best = 0
    for _ in range(rounds):
        out = os.path.join(work, "out")
        shutil.rmtree(out, ignore_errors=True)
        target = out + ".webp" if "-webp" in options else out
        args = [o for o in options if o != "-webp"]
        started = time.monotonic()
        subprocess.run([render, os.path.join(work, f"desktop-{screen}.png"), "-steps", str(count), *args,
                        "-o", target], check=True, timeout=3600, stdin=subprocess.DEVNULL)
        best = max(best, count / (time.monotonic() - started))
        if os.path.isfile(target):
            os.remove(target)
    return best


print(f"tessellon-render beside the painter, steps per second, best of {rounds} rounds "
      f"({os.cpu_count()} cores, load {os.getloadavg()[0]:.1f})")
print(f"{'screen':>10}  {'what':<34} {'steps/s':>12} {'painter / it':>13}")
for screen in screens:
    width, height = (int(v) for v in screen.split("x"))
    painter = painter_steps_per_second(width, height)
    reference = sum(painter.values()) / len(painter)
    for cube, rate in sorted(painter.items()):
        print(f"{screen:>10}  {'painter (bench), cubes of %d' % cube:<34} {rate:>12.0f}")
    runs = [
        ("render, painting only", 10 * steps, ("-every", str(100 * steps))),
        ("render, WebP, every step", steps, ("-webp",)),
        ("render, WebP, every 10th step", 10 * steps, ("-webp", "-every", "10")),
        ("render, PNG, every 100th step", 10 * steps, ("-every", "100")),
    ]
    for what, count, options in runs:
        rate = render_steps_per_second(screen, count, *options)
        print(f"{screen:>10}  {what:<34} {rate:>12.1f} {reference / rate:>12.0f}x")
PY
