"""The configuration dialog on its own: where it appears and how it is laid
out, what it shows for the stored settings, and what OK stores."""
import sys

import harness
from dialog_view import HEADING, REG_DWORD, TAGLINE, Dialog, build_setting, click_ok, press, read_message_box, \
    stored_settings, tool, wait_dialog


def check_window_and_layout(d: Dialog):
    form = d.form
    assert form["rect"][:2] == [407, 131], form["rect"]
    assert form["client"] == [432, 306], form["client"]
    assert form["rect"][2:] == [407 + 432, 131 + 306], "no border: the window is its client area"
    # No caption bar: the text shows only on the taskbar button of a dialog that has one.
    assert form["text"] == ("" if form["owner"] else HEADING[:-1]), form
    WS_BORDER, WS_DLGFRAME, WS_SYSMENU, WS_THICKFRAME = 0x00800000, 0x00400000, 0x00080000, 0x00040000
    assert form["style"] & (WS_BORDER | WS_DLGFRAME | WS_SYSMENU | WS_THICKFRAME) == 0, hex(form["style"])
    assert form["style"] & harness.WS_POPUP

    # The frame and the bottom corners, in pixels.
    assert d.bounds("Panel1") == (1, 1, 430, 304)
    assert d.bounds("Panel2") == (5, 5, 420, 294)
    assert d.bounds("Panel3") == (1, 1, 418, 292)
    assert d.bounds("btnOK") == (335, 259, 75, 25)
    assert d.tab_order == ["Button", "ComboBox", "ComboBox"], d.tab_order

    # The texts in the labels' own sizes (the system's font decides them), placed
    # by the layout: headings across the face, sections centred with their gaps.
    from_product = [t for t in d.labels if t not in (HEADING, TAGLINE, "Speed", "Cube Size")]
    credit, link = sorted(from_product, key=lambda t: d.labels[t]["bounds"][1])
    name1, name2, name3 = (d.labels[t]["bounds"] for t in (HEADING, credit, TAGLINE))
    speed, size, url = (d.labels[t]["bounds"] for t in ("Speed", "Cube Size", link))
    assert credit == (build_setting("TESSELLON_CREDIT_LINE") or "by " + build_setting("TESSELLON_COMPANY_NAME")), credit
    assert name1[:3] == [0, 4, 418] and name1[3] > 0
    assert name2[:3] == [0, name1[1] + name1[3] + 4, 418]
    assert name3[:3] == [0, name2[1] + name2[3] + 4, 418]
    assert speed[0] == (418 - speed[2]) // 2 and speed[1] == name3[1] + name3[3] + 18, speed
    cb_speed, cb_size = d.bounds("cbSpeed"), d.bounds("cbSize")
    assert cb_speed == (40, speed[1] + speed[3] + 8, 337, 21), cb_speed
    assert size[0] == (418 - size[2]) // 2 and size[1] == cb_speed[1] + 21 + 18, size
    assert cb_size == (40, size[1] + size[3] + 8, 337, 21), cb_size
    assert url[0] == 8 and url[1] + url[3] == 292 - 8 and 0 < url[2] < 418, url
    assert d.controls["btnOK"]["text"] == "OK"
    assert d.controls["cbSpeed"]["count"] == 4 and d.controls["cbSize"]["count"] == 4


def check_frame_colours():
    """A 1-pixel black edge, a 5-pixel grey band, a 1-pixel black line, the white face."""
    shot = harness.screenshot()
    frame = [(0, 0, 0)] + [(128, 128, 128)] * 5 + [(0, 0, 0)] + [(255, 255, 255)]
    row = shot.row(131 + 150, 407, 415)
    column = [shot.pixel(407 + 200, 131 + i) for i in range(8)]
    assert row == frame, row
    assert column == frame, column


def main():
    harness.no_saver_running()

    # Stored 2 and 3: the window, its layout and colours; then other items
    # chosen with the keyboard (focus starts on OK; Enter on it confirms).
    harness.set_settings(Speed=2, Size=3)
    p = harness.start()
    d = small = wait_dialog()
    assert d.shown() == ("Slow", "All of the Above"), d.shown()
    check_window_and_layout(d)
    check_frame_colours()
    harness.mouse_to(*d.face_point())
    press("Tab", "Down", "Tab", "Up", "Tab", "Return")
    assert p.wait() == 0
    assert stored_settings() == {"Speed": (REG_DWORD, 3), "Size": (REG_DWORD, 2)}, stored_settings()

    # No key: "Regular" twice. A second dialog started meanwhile shows nothing
    # and ends at once. OK, clicked, creates the key with both values.
    harness.clear_settings()
    first = harness.start()
    d = wait_dialog()
    assert d.shown() == ("Regular", "Regular"), d.shown()
    second = harness.start()
    (watched,) = [x for x in tool("watch", 4000) if x["kind"] == "watch"]
    assert second.wait(harness.QUICK_EXIT) == 0
    assert watched == {"kind": "watch", "dialogs": 1, "message_box": False}, watched
    assert first.running()
    click_ok(d)
    assert first.wait() == 0
    assert stored_settings() == {"Speed": (REG_DWORD, 1), "Size": (REG_DWORD, 1)}, stored_settings()

    # Indices that name no item: the entry in use is shown (Regular, as the
    # saver runs them), and OK stores it. Space presses the focused OK button.
    for speed, size in ((4, 4294967295), (4294967295, 4)):
        harness.set_settings(Speed=speed, Size=size)
        p = harness.start()
        d = wait_dialog()
        assert d.shown() == ("Regular", "Regular"), (speed, size, d.shown())
        harness.mouse_to(*d.face_point())
        press("space")
        assert p.wait() == 0
        assert stored_settings() == {"Speed": (REG_DWORD, 1), "Size": (REG_DWORD, 1)}, (speed, stored_settings())

    # A stored value of the wrong type: the error, then the dialog with that
    # value's default beside the good one, and OK keeps the good one.
    harness.set_settings(Speed="2", Size=3)
    p = harness.start()
    box = read_message_box()
    assert box["text"] == "Invalid data type for 'Speed'", box  # a quote sorts before ".": no full stop
    assert box["icon"], box
    d = wait_dialog()
    assert d.shown() == ("Regular", "All of the Above"), d.shown()
    harness.mouse_to(*d.face_point())
    press("Tab", "Down", "Tab", "Tab", "Return")
    assert p.wait() == 0
    assert stored_settings() == {"Speed": (REG_DWORD, 2), "Size": (REG_DWORD, 3)}, stored_settings()

    # At 120 and 144 DPI the whole dialog grows by a quarter and by a half:
    # window, frame, controls and fonts. On this small screen the scaled corner
    # would put OK past the right edge, so the window moves left just enough;
    # every control lies on the screen, and OK can be clicked.
    shot = harness.screenshot()
    assert (shot.width, shot.height) == (1024, 768), "the small screen these cases are for"

    def on_screen(d: Dialog):
        outside = {name: r for name, r in d.screen_rects().items()
                   if r[0] < 0 or r[1] < 0 or r[2] > shot.width or r[3] > shot.height}
        assert not outside, outside

    on_screen(small)
    for dpi, rect, client in ((120, [484, 164, 1024, 547], [540, 383]), (144, [376, 197, 1024, 656], [648, 459])):
        harness.clear_settings()
        (set_dpi,) = tool("dpi", dpi)
        assert set_dpi["ok"], set_dpi
        try:
            p = harness.start()
            big = wait_dialog()
        finally:
            tool("dpi", 0)
        assert big.form["rect"] == rect, (dpi, big.form["rect"])
        assert big.form["client"] == client, (dpi, big.form["client"])
        on_screen(big)
        if dpi == 144:
            assert [big.bounds(n) for n in ("Panel1", "Panel2", "Panel3")] == [(2, 2, 644, 455), (8, 8, 628, 439),
                                                                              (2, 2, 624, 435)]
            assert big.bounds("btnOK") == (624 - 113 - 12, 435 - 38 - 12, 113, 38), big.bounds("btnOK")
            assert [big.bounds(n)[0:4:2] + big.bounds(n)[3:] for n in ("cbSpeed", "cbSize")] == [(59, 506, 32)] * 2
            for text in ("Speed", "Cube Size", HEADING, TAGLINE):
                assert big.labels[text]["bounds"][3] >= 1.4 * small.labels[text]["bounds"][3], (text, big.labels[text])
        click_ok(big)
        assert p.wait() == 0, dpi
        assert stored_settings() == {"Speed": (REG_DWORD, 1), "Size": (REG_DWORD, 1)}, (dpi, stored_settings())

    print("dialog settings: ok")


if __name__ == "__main__":
    try:
        main()
    finally:
        harness.clear_settings()
    sys.exit(0)
