"""Whether what a shell put on the screen is what the core alone computes:
screenshots taken while a shell runs with TESSELLON_SEED, each found exactly
(pixel for pixel) among tessellon-render's frames for the same seed, size and
choices, and only among the frames that the shell can have reached by the
moment of the shot.

  Shots(grab)                      takes (time, Image) pairs: shoot(count, every)
  check(test, shots, desktop_png, seed, interval_ms, *render_options)
                                   renders the frames and finds every shot
  RENDER                           the renderer: $TESSELLON_RENDER, else that
                                   of the shell's build tree, else build/native's

A step is never taken before its interval has passed since the start, so the
shell's step count at a shot is at most (shot time - start) / interval (and
a step or two more for a timer that fires early); and it never goes back, so
a shot's frame is never before the previous shot's.
"""
import hashlib
import os
import shutil
import subprocess
import tempfile
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from picture import Image  # noqa: E402

ROOT = Path(__file__).resolve().parent.parent.parent
_TREE = next((os.environ[v] for v in ("TESSELLON_X11_BUILD", "TESSELLON_WAYLAND_BUILD") if os.environ.get(v)),
             ROOT / "build" / "native")
RENDER = Path(os.environ.get("TESSELLON_RENDER") or Path(_TREE) / "src" / "render" / "tessellon-render")
EARLY_STEPS = 3  # steps a shell may be ahead of its clock: timers that fire a little early


def digest(width, height, rgb):
    return hashlib.sha256(b"%d %d " % (width, height) + rgb).hexdigest()


class Shots:
    """Screenshots through grab() -> Image, each with the time it was taken
    (the middle of the grab)."""

    def __init__(self, grab):
        self.grab = grab
        self.started = None
        self.taken = []

    def start(self):
        """Call just before starting the shell."""
        self.started = time.monotonic()

    def shoot(self, count, every):
        for _ in range(count):
            before = time.monotonic()
            image = self.grab()
            self.taken.append(((before + time.monotonic()) / 2, image))
            time.sleep(every)


def render(desktop_png, seed, steps, options, work):
    """The frames after 0..steps steps: {digest: [step, ...]}."""
    frames = Path(work) / "frames"
    command = [str(RENDER), str(desktop_png), "-seed", str(seed), "-steps", str(steps), *options, "-o", str(frames)]
    result = subprocess.run(command, capture_output=True, text=True, timeout=900, stdin=subprocess.DEVNULL)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)}: exit {result.returncode}: {result.stderr}")
    subprocess.run(["mogrify", "-format", "ppm", "-depth", "8", *sorted(str(p) for p in frames.glob("*.png"))],
                   check=True, timeout=900, stdin=subprocess.DEVNULL)
    found = {}
    for ppm in sorted(frames.glob("frame-*.ppm")):
        step = int(ppm.stem.split("-")[1])
        frame = Image.read_ppm(ppm)
        found.setdefault(digest(frame.width, frame.height, frame.data), []).append(step)
    return found


def check(test, shots, desktop_png, seed, interval_ms, *options, keep=None):
    """Finds every shot among the renderer's frames; returns the steps found.
    keep: a folder where the shots that match nothing are saved."""
    test.assertTrue(shots.taken, "no screenshots")
    last_time = shots.taken[-1][0]
    steps = int((last_time - shots.started) * 1000 / interval_ms) + EARLY_STEPS + 1
    work = tempfile.mkdtemp(prefix="tessellon-conformance-")
    try:
        frames = render(desktop_png, seed, steps, options, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    found = []
    previous = 0
    for index, (moment, image) in enumerate(shots.taken):
        latest = int((moment - shots.started) * 1000 / interval_ms) + EARLY_STEPS
        candidates = frames.get(digest(image.width, image.height, image.data), [])
        allowed = [step for step in candidates if previous <= step <= latest]
        if not allowed:
            where = ""
            if keep is not None:
                Path(keep).mkdir(parents=True, exist_ok=True)
                image.save(Path(keep) / f"unmatched-{index}.ppm")
                where = f" (kept in {keep})"
            test.fail(f"screenshot {index} at {moment - shots.started:.2f} s is no frame of steps {previous} to "
                      f"{latest}; it equals the frames after steps {candidates[:10]}{where}")
        previous = allowed[0]
        found.append(previous)
    test.assertGreaterEqual(len(set(found) - {0}), 2, f"the shots show fewer than two painted steps: {found}")
    return found
