"""The gate page on the screen, in the colour scheme and with the motion
that the desktop asks for through its GTK settings, as a person's desktop
would. Every screenshot checked here is kept as an artefact."""

import os
import shutil
import time
from pathlib import Path

import pytest

from picture import Picture, near, rgb
from shell_harness import wait_until

ARTIFACTS = Path(os.environ.get("QUORVEL_E2E_ARTIFACTS", "build/e2e-artifacts"))

# The style sheet's colours, by scheme.
COLOURS = {
    "light": {"paper": "#f5f2ea", "ink": "#121212", "rule": "#d6d0c2", "stamp": "#b3261e", "stamp-wash": "#f6e3df"},
    "dark": {"paper": "#13161b", "ink": "#ece7dc", "rule": "#2a2f37", "stamp": "#f0645a", "stamp-wash": "#3a1a18"},
}

# The sheet's width, and what the screen's compositing may change of a colour.
SHEET_WIDTH = 520
TOLERANCE = 2


def desktop_settings(folder, **settings):
    """The shell's environment for a desktop whose GTK settings are these."""
    ini = folder / "gtk-3.0" / "settings.ini"
    ini.parent.mkdir(parents=True)
    ini.write_text("[Settings]\n" + "".join(f"{name.replace('_', '-')}={value}\n" for name, value in settings.items()))
    return {"XDG_CONFIG_HOME": str(folder)}


def keep(picture, name):
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copy(picture.path, ARTIFACTS / name)


def window_box(shell, window):
    """(left, top, right, bottom) of the window on the screen."""
    geometry = dict(line.split("=", 1) for line in
                    shell.display.run("xdotool", "getwindowgeometry", "--shell", str(window)).split())
    x, y, width, height = (int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
    return x, y, x + width - 1, y + height - 1


@pytest.mark.parametrize("scheme", ["light", "dark"])
def test_failure_message_is_stamped_on_paper_in_the_desktop_scheme(launch, engineless_bundle, tmp_path, scheme):
    colours = COLOURS[scheme]
    env = desktop_settings(tmp_path / "config", gtk_application_prefer_dark_theme=str(scheme == "dark").lower())
    shell = launch(executable=engineless_bundle, env={"QUORVEL_ENGINE": None, **env})
    window = shell.wait_for_window()

    def message_shown():
        picture = Picture(shell.screenshot(f"{scheme}.png"))
        wash = picture.box(colours["stamp-wash"])
        return (picture, wash) if wash and wash[3] - wash[1] > 10 else None

    picture, (left, top, right, bottom) = wait_until(message_shown, 60, "the failure message", interval=0.5)
    keep(picture, f"gate-{scheme}.png")

    # The frame is the line of 1 px around the washed box.
    middle_x, middle_y = (left + right) // 2, (top + bottom) // 2
    frame = [(left - 1, middle_y), (right + 1, middle_y), (middle_x, top - 1), (middle_x, bottom + 1),
             (left - 1, top - 1), (right + 1, bottom + 1)]
    assert [picture.colour(x, y) for x, y in frame] == [colours["stamp"]] * len(frame)

    # Paper at the page's corners (under the window's menu bar) and beside
    # the message.
    window_left, window_top, window_right, window_bottom = window_box(shell, window)
    page_top = next(y for y in range(window_top, window_bottom) if picture.colour(window_left + 4, y) == colours["paper"])
    assert page_top - window_top < 60, "the menu bar is taller than a bar"
    background = [(window_left + 4, page_top + 4), (window_right - 4, window_bottom - 4),
                  (left - 20, middle_y), (right + 20, middle_y)]
    assert [picture.colour(x, y) for x, y in background] == [colours["paper"]] * len(background)


def blend(colour, opacity, over):
    """`colour` at `opacity` over the colour `over`."""
    mixed = (round(opacity * top + (1 - opacity) * below) for top, below in zip(rgb(colour), rgb(over)))
    return "#" + bytes(mixed).hex()


def lead_drawn(picture, y, window):
    """Whether the lead's text is drawn in its line right above row `y` (a
    line of 20 px, then a margin of 14 px). Before the script has set the
    text "Starting the drawing engine" the rule stands higher, and the
    text's font may show late: only with the text drawn is the page laid out
    for good."""
    left, _, right, _ = window
    glyphs = range(y - 31, y - 17)
    return any(max(picture.pixel(x, row)) < 0x60 for row in glyphs for x in range(left, right + 1))


def progress_row(picture, window):
    """The row of the progress rule, once the page is laid out for good: the
    row under the lead that shows the rule's track or its still line over
    most of the sheet's width."""
    colours = COLOURS["light"]
    still = blend(colours["ink"], 0.4, colours["rule"])
    left, top, right, bottom = window
    centre = (left + right) // 2
    for y in range(top, bottom + 1):
        pixel = picture.pixel(centre, y)
        if any(near(pixel, colour, TOLERANCE) for colour in (colours["rule"], colours["ink"], still)):
            track = picture.columns_near(y, colours["rule"], TOLERANCE)
            line = picture.columns_near(y, still, TOLERANCE)
            if len(track) > SHEET_WIDTH // 2 or len(line) > SHEET_WIDTH // 2:
                return (y, line) if lead_drawn(picture, y, window) else None
    return None


@pytest.mark.parametrize("animations", [False, True], ids=["reduced-motion", "animated"])
def test_progress_rule_moves_only_when_the_desktop_allows_motion(launch, tmp_path, animations):
    # An engine that never announces keeps the page on "Starting the drawing engine".
    env = desktop_settings(tmp_path / "config", gtk_enable_animations=str(animations).lower())
    shell = launch(env={"STANDIN_ANNOUNCE_TEXT": "", **env})
    window = window_box(shell, shell.wait_for_window())

    def rule_shown():
        picture = Picture(shell.screenshot("starting-0.png"))
        found = progress_row(picture, window)
        return (picture, *found) if found else None

    first, y, line = wait_until(rule_shown, 60, "the progress rule", interval=0.5)
    keep(first, "gate-starting-animated.png" if animations else "gate-starting-reduced-motion.png")
    rows = [first.row(y)]
    for shot in range(1, 5):
        time.sleep(0.25)
        rows.append(Picture(shell.screenshot(f"starting-{shot}.png")).row(y))

    if animations:
        assert len(set(rows)) > 1, "the progress rule stood still"
    else:
        # A still line at 40% of the ink over the whole track: the sheet's width.
        assert len(line) == SHEET_WIDTH and line[-1] - line[0] == SHEET_WIDTH - 1
        moved = [shot for shot, row in enumerate(rows) if row != rows[0]]
        assert not moved, f"the progress rule's row {y} changed in shots {moved}"
