#!/usr/bin/env python3
"""CPU use of a preview that waits for a hidden host window.

Runs tests/tools/win/preview_host.exe with a long wait before it shows its preview
window, finds the saver's Wine process and reads its user + system time from
/proc over the given seconds. Needs a Wine session (tests/support/serve.py wine).

    tools/measure_preview_wait.py BUILD_DIR [SECONDS (20)]
"""
import os
import subprocess
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "support"))
from procstat import cpu_seconds  # noqa: E402


def saver_pid():
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            cmdline = (entry / "cmdline").read_bytes().replace(b"\0", b" ").decode(errors="replace")
        except OSError:
            continue
        if "Tessellon.scr" in cmdline and "/p" in cmdline and "preview_host" not in cmdline:
            return int(entry.name)
    return None


def wineserver_pid():
    """The server of this WINEPREFIX (other prefixes may have their own)."""
    prefix = os.environ.get("WINEPREFIX", "").encode()
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if b"wineserver" not in (entry / "cmdline").read_bytes():
                continue
            if b"WINEPREFIX=" + prefix + b"\0" in (entry / "environ").read_bytes() + b"\0":
                return int(entry.name)
        except OSError:
            continue
    return None


def main():
    build = Path(sys.argv[1]).resolve()
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    saver = "Z:" + str(build / "Tessellon.scr").replace("/", "\\")
    log = open(build / "preview-wait.log", "wb")
    host_exe = build / "tests" / "tools" / "win" / "preview_host.exe"
    host = subprocess.Popen(["wine", str(host_exe), saver, "run", "--show-after",
                             str(int((seconds + 15) * 1000)), "--shown-for", "500"],
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    # The loader's short-lived processes carry the same command line: take the
    # one that is still there once start-up is over.
    deadline = time.monotonic() + 30
    pid = None
    while time.monotonic() < deadline:
        pid = saver_pid()
        if pid is not None:
            time.sleep(3)  # past the start-up
            if Path(f"/proc/{pid}/stat").exists():
                break
            pid = None
        time.sleep(0.2)
    if pid is None:
        host.kill()
        sys.exit("no saver process found")
    server = wineserver_pid()
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    start_server = cpu_seconds(server) if server else 0.0
    time.sleep(seconds)
    used, elapsed = cpu_seconds(pid) - start_cpu, time.monotonic() - start
    print(f"preview waiting for a hidden host: {used:.2f} s CPU in {elapsed:.1f} s "
          f"({100 * used / elapsed:.2f} % of one core)")
    if server:
        served = cpu_seconds(server) - start_server
        print(f"wineserver meanwhile (all programs of the prefix): {served:.2f} s ({100 * served / elapsed:.2f} %)")
    host.wait(timeout=seconds + 60)
    print((build / "preview-wait.log").read_text().strip().splitlines()[-1])


if __name__ == "__main__":
    main()
