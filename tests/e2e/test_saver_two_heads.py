"""Two monitors of different sizes side by side (a real X server with two heads
under Xinerama: 1280 x 800 and 1024 x 768), once with the primary on the left
and once on the right: the saver covers both with one window, shows the
snapshot on both before its first step, lays one grid across both, and ends
on a key; the dialog opens wholly on one monitor.

The build's Wine prefix is moved to that server for the test (no other test
uses it meanwhile) and back to the session's display afterwards."""
import contextlib
import os
import subprocess

import harness as h
from dialog_view import wait_dialog
import wine
from xservers import XorgHeads

CUBE = 68  # Size 1
LAYOUTS = {
    # (width, height, left, top) in X's coordinates; the first head is the primary.
    "primary on the left": [(1280, 800, 0, 0), (1024, 768, 1280, 0)],
    "primary on the right": [(1280, 800, 1024, 0), (1024, 768, 0, 0)],
}
# Wine's video-mode settings know only the primary head; without them it takes
# every head's mode from Xinerama and reports both monitors.
X11_DRIVER = r"HKCU\Software\Wine\X11 Driver"


@contextlib.contextmanager
def wine_session_on(display):
    """The build's prefix, in a session on that display, then back in one on the shared session's display."""
    shared = dict(os.environ)
    try:
        with wine.WineSession(h.BUILD, prefix=os.environ["WINEPREFIX"], display=display,
                              prepare=[["reg", "add", X11_DRIVER, "/v", "UseXVidMode", "/d", "N", "/f"]]) as session:
            session.use()
            yield
    finally:
        os.environ.clear()
        os.environ.update(shared)
        subprocess.run([wine.WINE, "reg", "delete", X11_DRIVER, "/v", "UseXVidMode", "/f"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300)
        wine.start_server(os.environ)


def check_grid(shot, heads):
    """The first step's grid lines, 4 pixels of one colour at every multiple of
    the cube from the window's corner (X's origin), run through every head."""
    colours = set()
    for width, height, left, top in heads:
        for start in range(0, max(left + width, top + height), CUBE):
            for d in range(4):
                if left <= start + d < left + width:
                    colours.add(shot.uniform(start + d, top, start + d + 1, top + height))
                if top <= start + d < top + height:
                    colours.add(shot.uniform(left, start + d, left + width, start + d + 1))
    assert len(colours) == 1 and None not in colours, f"grid lines are not whole across both heads: {colours}"


def same_on_heads(shot, other, heads):
    return all(shot.same_rect(other, left, top, left + width, top + height) for width, height, left, top in heads)


def check_layout(name, heads):
    monitors = [m for m in h.probe("monitors") if m["kind"] == "monitor"]
    sizes = sorted((m["rect"][2] - m["rect"][0], m["rect"][3] - m["rect"][1]) for m in monitors)
    assert sizes == sorted((w, ht) for w, ht, _, _ in heads), (name, monitors)
    primary = next(m["rect"] for m in monitors if m["primary"])
    assert primary[2] - primary[0] == heads[0][0], (name, monitors)
    union = [min(m["rect"][0] for m in monitors), min(m["rect"][1] for m in monitors),
             max(m["rect"][2] for m in monitors), max(m["rect"][3] for m in monitors)]

    # The saver, at "Really Slow": a step every 4 s, the first 4 s after the start.
    h.no_saver_running()
    h.set_settings(Speed=3, Size=1)
    pattern = h.desktop_pattern(*union)
    try:
        h.mouse_to(heads[0][2] + heads[0][0] // 2, heads[0][3] + heads[0][1] // 2)
        desktop = h.screenshot()
        saver = h.start("/s")

        def covering():
            shown = [w for w in h.saver_windows() if w["visible"]]
            return shown if any(w["rect"] == union for w in shown) else None

        shown = h.wait_for(covering, f"{name}: the saver window to cover both monitors")
        assert len(shown) == 1, (name, shown)
        h.wait_for(lambda: same_on_heads(h.screenshot(), desktop, heads),
                   f"{name}: the snapshot on both heads", timeout=3)
        # What is seen is the snapshot, not the live desktop.
        pattern.kill()
        h.wait_for(lambda: not [w for w in h.windows() if w["class"] == "TessellonProbePattern"],
                   "the pattern window to go")
        assert same_on_heads(h.screenshot(), desktop, heads), f"{name}: not the snapshot on both heads"

        shot = h.wait_for(lambda: (lambda s: s if not same_on_heads(s, desktop, heads) else None)(h.screenshot()),
                          f"{name}: the first step", timeout=12)
        check_grid(shot, heads)

        h.key("space")
        assert saver.wait() == 0, name
        assert h.saver_windows() == [], name
    finally:
        pattern.kill()
        h.clear_settings()

    # The dialog lies wholly on one monitor.
    p = h.start()
    d = wait_dialog()
    left, top, right, bottom = d.form["rect"]
    assert any(m["rect"][0] <= left and m["rect"][1] <= top and right <= m["rect"][2] and bottom <= m["rect"][3]
               for m in monitors), (name, d.form["rect"], monitors)
    h.post_close(format(d.form["hwnd"], "x"))
    assert p.wait() == 0, name


def main():
    for name, heads in LAYOUTS.items():
        with XorgHeads(heads) as server, wine_session_on(server.display):
            check_layout(name, heads)
    print("two heads: both layouts passed")


if __name__ == "__main__":
    main()
