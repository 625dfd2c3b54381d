"""The measuring half of tools/measure.sh (which sets up the build trees and
calls this in a Wine session on an Xvfb of its own for each screen:
tests/support/serve.py wine, which names that server's pid in
TESSELLON_X_SERVER_PID).

  measure_saver.py run --screen WxH --seconds N --rounds R --launches K
                       --whole-copy PATH --out FILE.json
      measures the minimal window, the snapshot window, the whole-copy build
      and the saver (also with its display off) on the current display;
      writes the figures as JSON
  measure_saver.py report FILE.json...
      prints them as one table per screen

CPU time is tests/support/procstat.py's: nanoseconds on the CPU, so shares
of a few hundredths of a per cent are not lost to the 10 ms clock tick.
"""
import argparse
import json
import os
import platform
import statistics
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "e2e"))
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "support"))
from procstat import cpu_seconds  # noqa: E402


def wine_path(path):
    return "Z:" + str(path).replace("/", "\\")


def prefix_of(pid):
    try:
        environ = open(f"/proc/{pid}/environ", "rb").read().decode(errors="replace")
    except OSError:
        return None
    for entry in environ.split("\0"):
        if entry.startswith("WINEPREFIX="):
            return entry[len("WINEPREFIX="):]
    return None


def unix_pid(image):
    """The Wine process of our prefix running the image: Wine puts the Windows
    path of the program first on its command line."""
    prefix = os.environ["WINEPREFIX"]
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            cmdline = open(f"/proc/{entry}/cmdline", "rb").read().decode(errors="replace")
        except OSError:
            continue
        program = cmdline.split("\0")[0].replace("\\", "/").rsplit("/", 1)[-1]
        if program.lower() == image.lower() and prefix_of(entry) == prefix:
            return int(entry)
    return None


def wineserver_pid():
    prefix = os.environ["WINEPREFIX"]
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            exe = os.readlink(f"/proc/{entry}/exe")
        except OSError:
            continue
        if "wineserver" in exe and prefix_of(entry) == prefix:
            return int(entry)
    return None


def peak_rss_kib(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmHWM:"):
            return int(line.split()[1])
    return 0


def run(args):
    import harness as h

    width, height = map(int, args.screen.split("x"))
    programs = {
        "minimal": (h.BUILD / "tests" / "tools" / "win" / "minimal_window.exe", []),
        "snapshot": (h.BUILD / "tests" / "tools" / "win" / "snapshot_window.exe", []),
        "whole copy": (Path(args.whole_copy), ["/s"]),
        "saver": (h.SAVER, ["/s"]),
        # The saver told by the system's message that its display is off.
        "display off": (h.SAVER, ["/s"]),
    }

    def launch(name, speed):
        path, extra = programs[name]
        result = h.probe("reg-delete", "reg-dword", "Speed", str(speed), "launch-time", wine_path(path), *extra)[-1]
        if "error" in result:
            sys.exit(f"measure_saver.py: {name}: {result}")
        pid = h.wait_for(lambda: unix_pid(path.name), f"the Wine process of {name}")
        print(f"measure_saver.py: {name} started, unix pid {pid}, {result}", file=sys.stderr)
        if name == "display off":
            window = h.wait_for(lambda: h.covering_window((width, height)), "the saver's window")
            told = h.probe("display-state", window["hwnd"], "0")
            if not all(r.get("ok") for r in told):
                sys.exit(f"measure_saver.py: display-state: {told}")
        return result, pid

    def end(pid):
        """Ends the program as a user would: a 1-pixel nudge, then a key."""
        h.mouse_by(1, 0)
        time.sleep(0.3)
        h.key("space")
        h.wait_for(lambda: not os.path.exists(f"/proc/{pid}"), "the program to end", timeout=60)

    figures = {name: {"cpu": [], "visible_ms": [], "shown_ms": [], "working_set_kib": 0, "rss_kib": 0}
               for name in programs}
    h.mouse_to(width // 2, height // 2)
    # Start-up at "Really Slow", so that no painting step changes the screen in
    # the second the probe waits for it to settle. The first start of each
    # program warms the caches and is not counted. The programs take turns,
    # so that a drift of the machine's load does not favour one.
    for n in range(args.launches + 1):
        for name in STARTS:
            result, pid = launch(name, 3)
            if n > 0:
                figures[name]["visible_ms"].append(result["visible_ms"])
                figures[name]["shown_ms"].append(result["shown_ms"])
            end(pid)
    # CPU and memory at "Fast", the rounds in alternating order so that a
    # drift of the machine's load does not favour one program.
    order = [n for n in programs if n != "snapshot"]
    server, xvfb = wineserver_pid(), int(os.environ["TESSELLON_X_SERVER_PID"])
    for r in range(args.rounds):
        for name in order if r % 2 == 0 else order[::-1]:
            print(f"measure_saver.py: round {r + 1}, {name}", file=sys.stderr)
            result, pid = launch(name, 0)
            server = wineserver_pid() or server
            before = {p: cpu_seconds(p) for p in (pid, xvfb, server)}
            start = time.monotonic()
            time.sleep(args.seconds)
            wall = time.monotonic() - start
            used = [(cpu_seconds(p) - before[p]) / wall * 100 for p in (pid, xvfb, server)]
            memory = h.memory(result["pid"])
            f = figures[name]
            f["cpu"].append(used)
            f["working_set_kib"] = max(f["working_set_kib"], memory.get("peak_working_set", 0) // 1024)
            f["rss_kib"] = max(f["rss_kib"], peak_rss_kib(pid))
            end(pid)
    h.clear_settings()
    Path(args.out).write_text(json.dumps({
        "screen": [width, height], "seconds": args.seconds, "rounds": args.rounds, "launches": args.launches,
        "programs": figures}))


STARTS = ("minimal", "snapshot", "saver")


def machine():
    lines = [f"{platform.node()}: {os.cpu_count()} logical CPUs (nproc {os.sched_getaffinity(0).__len__()})"]
    try:
        out = subprocess.run(["lscpu"], capture_output=True, text=True, check=True).stdout.splitlines()
        lines += ["  " + l for l in out if l.split(":")[0].strip() in ("Model name", "CPU(s)", "Thread(s) per core",
                                                                      "CPU max MHz", "Architecture")]
    except (OSError, subprocess.CalledProcessError):
        pass
    try:
        load = open("/proc/loadavg").read().split()[:3]
        lines.append("  load average at the end: " + " ".join(load))
    except OSError:
        pass
    return "\n".join(lines)


def report(args):
    print()
    print(machine())
    for file in args.files:
        data = json.loads(Path(file).read_text())
        width, height = data["screen"]
        p = data["programs"]
        names = ["minimal", "whole copy", "saver", "display off"]
        print()
        print(f"{width} x {height}: {data['rounds']} rounds of {data['seconds']} s at Speed 0 per program, "
              f"{data['launches']} timed starts (Really Slow)")

        def cpu(name, i=None):
            rounds = [sum(r) if i is None else r[i] for r in p[name]["cpu"]]
            return statistics.mean(rounds), min(rounds), max(rounds)

        def cell(value):
            mean, low, high = value
            return f"{mean:6.2f} ({low:.2f}..{high:.2f})"

        row = "%-44s" + " %24s" * len(names)
        print(row % ("% of one core: mean (lowest..highest round)", *names))
        for label, i in (("CPU of the program", 0), ("CPU of the X server", 1), ("CPU of the Wine server", 2),
                         ("summed", None)):
            print(row % (label, *(cell(cpu(n, i)) for n in names)))
        minimal = cpu("minimal")[0]
        above = {n: cpu(n)[0] - minimal for n in names}
        print(row % ("summed, above the minimal window", "", *(f"{above[n]:.2f}" for n in names[1:])))
        ratio = above["whole copy"] / above["saver"] if above["saver"] > 0 else float("inf")
        print(f"ratio (whole copy - minimal) / (saver - minimal) of the summed CPU: {ratio:.1f}")

        allowance = p["minimal"]["working_set_kib"] + width * height * 4 // 1024 + 2048
        print(row % ("peak working set (Windows), KiB", *(p[n]["working_set_kib"] for n in names)))
        print(row % ("peak resident size (Wine process), KiB", *(p[n]["rss_kib"] for n in names)))
        print(f"  allowance: minimal + {width} x {height} x 4 + 2 MB = {allowance} KiB (working set); "
              f"the saver uses {p['saver']['working_set_kib'] - allowance:+d} KiB against it")

        starts = "%-44s" + " %24s" * len(STARTS)
        print(starts % ("start-up: median (fastest..slowest)", *STARTS))
        for key, label in (("visible_ms", "start to covering window visible, ms"),
                           ("shown_ms", "start to its picture on the screen, ms")):
            cells = []
            for n in STARTS:
                values = p[n][key]
                cells.append(f"{statistics.median(values):.0f} ({min(values):.0f}..{max(values):.0f})")
            print(starts % (label, *cells))
        shown = {n: statistics.median(p[n]["shown_ms"]) for n in STARTS}
        print(f"start-up ratio saver / snapshot window (the floor): {shown['saver'] / shown['snapshot']:.2f}; "
              f"saver / minimal window: {shown['saver'] / shown['minimal']:.2f}")


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    r = sub.add_parser("run")
    r.add_argument("--screen", required=True)
    r.add_argument("--seconds", type=int, default=60)
    r.add_argument("--rounds", type=int, default=2)
    r.add_argument("--launches", type=int, default=5)
    r.add_argument("--whole-copy", required=True)
    r.add_argument("--out", required=True)
    p = sub.add_parser("report")
    p.add_argument("files", nargs="+")
    args = parser.parse_args()
    (run if args.command == "run" else report)(args)


if __name__ == "__main__":
    main()
