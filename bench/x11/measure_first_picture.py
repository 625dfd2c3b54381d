"""Times the module's first picture beside the bundled slidescreen over a
known desktop picture, on virtual displays of 1920 x 1080 and 7680 x 2160,
the two taking turns in each round, in two ways (see x11_first_picture.cpp):
started as the daemon starts them (-root in the daemon's window), and each in
a window of its own (the module -fullscreen, slidescreen -window, which makes
a window of its own size).
Prints the median, fastest and slowest times, the ratio of the medians and
the module's peak resident size beside its bound of W x H x 4 + 12 MiB.

    TESSELLON_X11_BUILD=build/release python3 bench/x11/measure_first_picture.py [--rounds N]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "x11"))
import xharness as x  # noqa: E402

TOOL = x.BUILD / "bench" / "x11" / "x11_first_picture"
PEER = "/usr/libexec/xscreensaver/slidescreen"


def first_picture(program, own):
    """(milliseconds, peak RSS in KiB) of one start."""
    out = subprocess.run([str(TOOL), *["--own"] * own, *program], capture_output=True, text=True, timeout=120,
                         env=dict(os.environ, HOME=str(x.helper_home())))
    if out.returncode != 0:
        raise SystemExit(f"measure_first_picture: {' '.join(program)}: {out.stderr.strip()}")
    fields = dict(item.split("=") for item in out.stdout.split())
    return float(fields["first_picture_ms"]), int(fields["peak_rss_kib"])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=9)
    rounds = parser.parse_args().rounds
    if not shutil.which(PEER):
        raise SystemExit(f"measure_first_picture: {PEER} is missing (Debian's xscreensaver-data)")
    modes = {
        "daemon": {"tessellon": [str(x.MODULE), "-root"], "slidescreen": [PEER, "-root"]},
        "own": {"tessellon": [str(x.MODULE), "-fullscreen"], "slidescreen": [PEER, "-window"]},
    }
    print()
    print("first picture, %d rounds (ms: median, fastest, slowest); daemon: -root in the daemon's window, "
          "own: a window of its own" % rounds)
    print("%-11s %-7s %-12s %8s %8s %8s %16s %16s" % ("screen", "window", "program", "median", "fastest", "slowest",
                                                     "peak RSS KiB", "bound KiB"))
    for geometry, mode in ((g, m) for g in ("1920x1080", "7680x2160") for m in modes):
        programs = modes[mode]
        server = x.Xvfb(geometry + "x24").use()
        desktop = x.Host(0, 0, server.width, server.height)
        x.desktop_shown()
        times = {name: [] for name in programs}
        rss = {name: 0 for name in programs}
        for round_ in range(rounds):
            order = list(programs) if round_ % 2 == 0 else list(reversed(programs))
            for name in order:
                ms, kib = first_picture(programs[name], mode == "own")
                times[name].append(ms)
                rss[name] = max(rss[name], kib)
        desktop.stop()
        server.stop()
        bound = server.width * server.height * 4 // 1024 + 12 * 1024
        for name in programs:
            t = times[name]
            print("%-11s %-7s %-12s %8.1f %8.1f %8.1f %16d %16s" % (geometry, mode, name, statistics.median(t), min(t),
                                                                  max(t), rss[name],
                                                                  bound if name == "tessellon" else "-"))
        ratio = statistics.median(times["tessellon"]) / statistics.median(times["slidescreen"])
        print("%-11s %-7s tessellon / slidescreen (medians): %.2f" % (geometry, mode, ratio))


if __name__ == "__main__":
    main()
