"""The configuration dialog as the end-to-end tests see it, through
tests/tools/win/dialog_host.exe (see its source for the commands).

  tool(*commands)         runs dialog_host.exe, returns its JSON lines
  wait_dialog()           the visible dialog: a Dialog
  stored_settings()       {"Speed": (type, value), "Size": ...}, {} without the key
  read_message_box()      text and icon of the "Tessellon" box, which it closes
  start_host(log)         the settings-window stand-in; (Program, page, parent)
  host_events(log)        what the stand-in saw happen to its settings window
  click_ok(), click_face(), press()   input through xdotool (the pointer must be over the dialog)
  build_setting(name)     a build-time text from the build's CMake cache
"""
import json
import subprocess
import time

import harness

TOOL = harness.BUILD / "tests" / "tools" / "win" / "dialog_host.exe"
REG_DWORD = 4

# What the dialog shows besides the maker's texts (see ConfigureForm.form).
TAGLINE = "Another FREE Screen Saver . Enjoy!"


def tool(*commands, timeout=harness.TIMEOUT + 30):
    p = harness.Program(TOOL, commands)
    p.wait(timeout)
    return [json.loads(line) for line in p.stdout().splitlines() if line.startswith("{")]


class Dialog:
    """The form and its controls by component name, read back from the real windows."""

    def __init__(self, lines):
        self.form = next(x for x in lines if x["kind"] == "form")
        controls = [x for x in lines if x["kind"] == "control"]
        children = {}
        for c in controls:
            children.setdefault(c["parent"], []).append(c)  # in z-order, which is tab order
        self.controls = {}
        parent = self.form["hwnd"]
        for name in ("Panel1", "Panel2", "Panel3"):
            (panel,) = children[parent]  # each panel is the only child of the one around it
            self.controls[name] = panel
            parent = panel["hwnd"]
        face = children[parent]
        self.tab_order = [c["class"] for c in face if c["class"] in ("Button", "ComboBox")]
        self.controls["btnOK"] = next(c for c in face if c["class"] == "Button")
        self.controls["cbSpeed"], self.controls["cbSize"] = [c for c in face if c["class"] == "ComboBox"]
        self.labels = {c["text"]: c for c in face if c["class"] not in ("Button", "ComboBox")}

    def bounds(self, name):
        return tuple(self.controls[name]["bounds"])

    def shown(self):
        """The texts the two lists show."""
        return self.controls["cbSpeed"]["selected_text"], self.controls["cbSize"]["selected_text"]

    def screen_rects(self):
        """Every control's and label's rectangle on the screen: {name or text: (left, top, right, bottom)}."""
        left, top = self.form["rect"][:2]
        rects = {}
        for name in ("Panel1", "Panel2", "Panel3"):
            x, y, width, height = self.bounds(name)
            left, top = left + x, top + y
            rects[name] = (left, top, left + width, top + height)
        face = {name: c for name, c in self.controls.items() if name not in rects}
        face.update(self.labels)
        for name, c in face.items():
            x, y, width, height = c["bounds"]
            rects[name] = (left + x, top + y, left + x + width, top + y + height)
        return rects

    def face_point(self):
        """A screen point on the white face away from every control (for the pointer)."""
        left, top = self.form["rect"][:2]
        return left + self.form["client"][0] // 2, top + self.form["client"][1] - 70


def wait_dialog(timeout=harness.TIMEOUT):
    lines = tool("dialog", int(timeout * 1000), timeout=timeout + 30)
    if not any(x["kind"] == "form" for x in lines):
        raise AssertionError(f"no visible dialog within {timeout} s")
    return Dialog(lines)


def stored_settings():
    (result,) = tool("settings")
    return {name: (result[name]["type"], result[name].get("value"))
            for name in ("Speed", "Size") if name in result}


def read_message_box(timeout=harness.TIMEOUT):
    lines = tool("message-box", int(timeout * 1000), timeout=timeout + 30)
    box = [x for x in lines if x["kind"] == "message_box"]
    if not box:
        raise AssertionError(f"no message box titled Tessellon within {timeout} s")
    return box[0]


def start_host(log_path, seconds=300):
    """The settings window with its page; returns (program, page, parent) once it is up."""
    p = harness.Program(TOOL, ["host", str(log_path), seconds])
    first = harness.wait_for(lambda: log_path.exists() and next(
        (line for line in log_path.read_text().splitlines() if line.startswith("host ")), None),
        "the test host's window")
    _, page, _, parent = first.split()
    return p, int(page), int(parent)


def host_events(log_path):
    """The host log's state changes, in order: ("enabled", 0), ("active", 1), ("other", 1)..."""
    events = []
    for line in log_path.read_text().splitlines():
        word, value = line.split()[:2]
        if word in ("enabled", "active", "other"):
            events.append((word, int(value)))
    return events


def last_activation(events):
    """Which of the host's two windows was activated last: "active" (settings) or "other"."""
    return next((word for word, value in reversed(events) if word in ("active", "other") and value), None)


def click_face(d: Dialog, bounds):
    """A left click in the middle of a control on the white face."""
    left, top = d.form["rect"][:2]
    for name in ("Panel1", "Panel2", "Panel3"):
        left, top = left + d.bounds(name)[0], top + d.bounds(name)[1]
    x, y, width, height = bounds
    harness.mouse_to(left + x + width // 2, top + y + height // 2)
    subprocess.run(["xdotool", "click", "1"], check=True, stdin=subprocess.DEVNULL, timeout=30)


def click_ok(d: Dialog):
    click_face(d, d.bounds("btnOK"))


def build_setting(name):
    """A value from the build's CMake cache (the build-time texts)."""
    for line in (harness.BUILD / "CMakeCache.txt").read_text().splitlines():
        if line.startswith(name + ":"):
            return line.split("=", 1)[1]
    raise KeyError(name)


HEADING = build_setting("TESSELLON_PRODUCT_NAME") + " "  # the product name and a blank


def press(*keys):
    for k in keys:
        harness.key(k)
        time.sleep(0.1)  # one key at a time, as a user types
