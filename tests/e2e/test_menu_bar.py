"""The menu bar end to end: in every window, its shortcuts and its items
chosen with the mouse reach the page hook of the engine page in front, and
how it looks (kept as artefacts)."""

import os
import shutil
import time
from pathlib import Path

from menu_reader import centre, read_menus, showing
from page_reader import ACCESSIBLE
from shell_harness import recorded, wait_until

ARTIFACTS = Path(os.environ.get("QUORVEL_E2E_ARTIFACTS", "build/e2e-artifacts"))
PAGE_TIMEOUT = 120


def hooks(address):
    return [(event["command"], event.get("arg")) for event in recorded(address, "hook")]


def session(launch, env=None):
    shell = launch(env=env)
    address = shell.engine_address()
    window = shell.wait_for_window()
    wait_until(lambda: recorded(address, "page-loaded"), PAGE_TIMEOUT, "the session page")
    shell.display.run("xdotool", "windowfocus", "--sync", str(window))
    return shell, address, window


def keep(shell, name):
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    shutil.copy(shell.screenshot(name), ARTIFACTS / name)


def test_shortcuts_reach_the_focused_engine_pages_hook_and_not_its_key_handler(launch):
    shell, address, _ = session(launch)
    for keys, command in [("ctrl+1", "view.front"), ("ctrl+shift+2", "view.sheets"), ("ctrl+equal", "view.zoomIn"),
                          ("ctrl+Return", "draw.auto"), ("ctrl+comma", "edit.settings")]:
        shell.display.run("xdotool", "key", keys)
        wait_until(lambda: hooks(address)[-1:] == [(command, None)], PAGE_TIMEOUT, f"{command} from {keys}")
    # A key the menu does not take reaches the page itself; the shortcuts never did.
    shell.display.run("xdotool", "key", "F2")
    wait_until(lambda: any(event["key"] == "F2" for event in recorded(address, "keydown")), PAGE_TIMEOUT, "F2")
    pressed = [event["key"] for event in recorded(address, "keydown") if event["key"] not in ("Control", "Shift")]
    assert pressed == ["F2"]
    assert [command for command, _ in hooks(address)] == ["view.front", "view.sheets", "view.zoomIn", "draw.auto",
                                                          "edit.settings"]


def test_a_menu_item_chosen_with_the_mouse_reaches_the_hook(launch):
    shell, address, window = session(launch, env=ACCESSIBLE)
    bar = wait_until(lambda: [entry["name"] for entry in read_menus(shell) if entry["role"] == "menu"
                              and entry["showing"]] or None, PAGE_TIMEOUT, "the menu bar in the accessibility tree")
    assert bar == ["Brevitrace", "File", "Edit", "View", "Draw", "Sheets", "Window", "Help"]
    time.sleep(0.5)  # the page painted under the bar
    keep(shell, "menu-bar.png")

    view = showing(read_menus(shell), "menu", "View")
    shell.display.run("xdotool", "mousemove", "--sync", *map(str, centre(view)), "click", "1")
    front = wait_until(lambda: showing(read_menus(shell), "menu item", "Front View"), PAGE_TIMEOUT, "the View menu")
    menus = read_menus(shell)
    shown = [entry["name"] for entry in menus if entry["showing"] and entry["role"] in ("menu item", "check menu item")]
    assert shown[:3] == ["Model", "Sheets", "Front View"] and "Zoom to Fit        F" in shown, shown
    # The menu shows the item's shortcut (mnemonic;path;accelerator).
    assert front["keys"].split(";")[-1] == "<Primary>1", front
    time.sleep(0.5)  # the menu drawn
    keep(shell, "menu-view-open.png")

    shell.display.run("xdotool", "mousemove", "--sync", *map(str, centre(front)), "click", "1")
    wait_until(lambda: hooks(address) == [("view.front", None)], PAGE_TIMEOUT, "view.front from the mouse")
    assert shell.windows() == [window]

    # A job window shows the same bar.
    shell.display.run("xdotool", "key", "ctrl+shift+n")
    wait_until(lambda: len(recorded(address, "page-loaded")) == 2, PAGE_TIMEOUT, "the job window's page")
    bars = wait_until(lambda: [entry for entry in read_menus(shell) if entry["role"] == "menu bar"][1:] or None,
                      PAGE_TIMEOUT, "a second menu bar")
    assert len(bars) == 1


def test_quit_runs_the_quit_handshake(launch):
    # An ordinary exit request: the page is asked and refuses, then agrees.
    shell, address, _ = session(launch, {"STANDIN_PAGE_QUIT": "refuse"})
    shell.display.run("xdotool", "key", "ctrl+q")
    wait_until(lambda: hooks(address) == [("quit", None)], PAGE_TIMEOUT, "the page to be asked")
    wait_until(lambda: [event for event in recorded(address, "command-reply") if event["command"] == "quit_answer"],
               PAGE_TIMEOUT, "the page's refusal")
    shell.assert_running("a refused quit to keep the shell")
    assert not any(line.endswith(" INFO bye") for line in shell.log_lines())


def test_quit_with_an_agreeing_page_stops_the_engine_and_says_bye(launch):
    shell, _, _ = session(launch)
    shell.display.run("xdotool", "key", "ctrl+q")
    assert shell.wait_for_exit() == 0
    assert any(line.endswith(" INFO bye") for line in shell.log_lines())
