"""The dialog and the window that starts it (/c:<handle>): the host's parent is
disabled while the dialog is open, enabled and brought to the front after it;
without a handle, or with one that names no window, nothing is touched. A
close request from outside ends the dialog and writes nothing. The link hands
its address to the shell."""
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

import harness
from dialog_view import REG_DWORD, build_setting, click_face, host_events, last_activation, start_host, stored_settings, \
    tool, wait_dialog


def close_from_outside(p, d):
    harness.post_close(format(d.form["hwnd"], "x"))
    assert p.wait() == 0


def new_events(log, before):
    return host_events(log)[len(before):]


def settled_activation(log, before, host_windows):
    """The window activated last once the dialog has gone: the host's log and
    the system's foreground window agree on it, at two looks in a row (each a
    probe run, time for anything that follows the first activation)."""
    def agreed():
        last = last_activation(new_events(log, before))
        return last if last and host_windows[last] == harness.foreground() else None
    harness.wait_for(agreed, "the host's log and the foreground window to agree")
    return harness.wait_for(agreed, "the host's log and the foreground window to agree again")


def host_windows(page_parent):
    """The host's settings window and its other window, as the log names their activations."""
    (other,) = [w for w in harness.windows() if w["class"] == "TessellonTestOther"]
    return {"active": format(page_parent, "x"), "other": other["hwnd"]}


def main():
    harness.no_saver_running()
    log = Path(tempfile.mkdtemp(prefix="tessellon-dialog-host-")) / "host.log"
    host, page, parent = start_host(log)
    try:
        windows = host_windows(parent)
        # Without a handle: nothing is disabled or enabled, and when the dialog
        # goes the system activates the window on top, not the settings window.
        # On the way, the link: the shell is asked to open the address (Wine's
        # trace shows the call), once for each click, and the dialog stays as it was.
        harness.set_settings(Speed=2, Size=3)
        before = host_events(log)
        quiet = os.environ.get("WINEDEBUG", "-all")
        os.environ["WINEDEBUG"] = "trace+exec"
        try:
            p = harness.start()
        finally:
            os.environ["WINEDEBUG"] = quiet
        d = wait_dialog()
        link = next(c for t, c in d.labels.items() if t == build_setting("TESSELLON_LINK_TEXT"))
        click_face(d, link["bounds"])
        call = harness.wait_for(lambda: re.search(r'SHELL_execute mask=\S+ hwnd=([0-9A-Fa-f]+) verb=\(null\) '
                                                  r'file=L"(.*)" parm=L"(.*)" dir=L"(.*)" show=0x0*(\d+)',
                                                  p.stderr()), "the shell call")
        owner, address, parameters, directory, show = call.groups()
        (application,) = [w for w in harness.saver_windows() if w["class"] == "TessellonApp"]
        assert int(owner, 16) == int(application["hwnd"], 16), "owned by the application window"
        assert (address, parameters, directory, show) == (build_setting("TESSELLON_LINK_URL"), "", "", "5"), call.groups()
        # A double-click is one click: its second press opens nothing more.
        def shell_calls():
            return len(re.findall(r"SHELL_execute mask=", p.stderr()))
        assert shell_calls() == 1, shell_calls()
        subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "100", "1"], check=True,
                       stdin=subprocess.DEVNULL, timeout=30)
        harness.wait_for(lambda: shell_calls() >= 2, "the double-click's shell call")
        # Input is handled in order: once a later click, far enough away not to
        # make a double-click of its own, has made its call, the second press
        # has been handled.
        x, y, width, height = link["bounds"]
        click_face(d, (x, y, width // 2, height))
        harness.wait_for(lambda: shell_calls() >= 3, "the later click's shell call")
        assert shell_calls() == 3, f"{shell_calls() - 2} shell calls for one double-click"
        (watched,) = [x for x in tool("watch", 1500) if x["kind"] == "watch"]
        assert watched["dialogs"] == 1 and not watched["message_box"], watched
        close_from_outside(p, d)
        assert settled_activation(log, before, windows) == "other", new_events(log, before)
        assert not [e for e in new_events(log, before) if e[0] == "enabled"], new_events(log, before)
        assert stored_settings() == {"Speed": (REG_DWORD, 2), "Size": (REG_DWORD, 3)}, "a close stores nothing"

        # A handle with the high bit set (-1, all 32 bits) names no window in
        # either build: as without a handle, nothing is disabled or enabled.
        before = host_events(log)
        p = harness.start("/c:-1")
        d = wait_dialog()
        close_from_outside(p, d)
        assert settled_activation(log, before, windows) == "other", new_events(log, before)
        assert not [e for e in new_events(log, before) if e[0] == "enabled"], new_events(log, before)

        # With the page's handle: its parent, the settings window, is disabled
        # while the dialog is open, then enabled and made the foreground window.
        harness.clear_settings()
        before = host_events(log)
        p = harness.start(f"/c:{page}")
        d = wait_dialog()
        assert [e for e in new_events(log, before) if e[0] == "enabled"] == [("enabled", 0)], new_events(log, before)
        assert d.form["enabled"], "the dialog itself takes input"
        close_from_outside(p, d)
        assert settled_activation(log, before, windows) == "active", new_events(log, before)
        events = new_events(log, before)
        assert [e for e in events if e[0] == "enabled"] == [("enabled", 0), ("enabled", 1)], events
        assert events.index(("active", 1)) > events.index(("enabled", 1)), "brought forward once enabled"
        assert stored_settings() == {}, "a close creates no key"
    finally:
        host.kill()
        harness.clear_settings()
    print("dialog host: ok")


if __name__ == "__main__":
    main()
    sys.exit(0)
