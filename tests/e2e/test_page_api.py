"""The page API on an engine page, seen from the stand-in's session page, and
on a packaged page in the main window."""

import json
import os
from pathlib import Path

from shell_harness import engine_command, engine_events, wait_until

# The shell with a page packed in place of the gate page that calls built-in
# commands as the gate page could and reports their answers to the engine.
ACCESS_PROBE = Path(os.environ.get("QUORVEL_ACCESS_PROBE", "build/bundle/bin/quorvel-desktop-access-probe"))


def recorded(address, kind):
    return [event for event in engine_events(address) if event.get("kind") == kind]


def session(launch):
    shell = launch()
    address = shell.engine_address()
    wait_until(lambda: recorded(address, "page-loaded"), 60, "the session page")
    return shell, address


def replies(address, count):
    """The first `count` recorded command replies, the page's own on load first."""
    def enough():
        found = recorded(address, "command-reply")
        return found[:count] if len(found) >= count else None

    return wait_until(enough, 30, f"{count} command replies")


def test_top_frame_has_the_page_api_and_frames_have_none(launch):
    _, address = session(launch)
    top = wait_until(lambda: recorded(address, "top-api"), 30, "the top frame's report")
    frame = wait_until(lambda: recorded(address, "frame-api"), 30, "the frame's report")
    assert [event["type"] for event in top] == ["object"]
    assert [event["type"] for event in frame] == ["undefined"]


def test_engine_page_calls_are_judged_by_their_page(launch):
    _, address = session(launch)
    for command in ("take_pending_open", "open_app", "no_such_command"):
        engine_command(address, command)

    by_command = [(reply["command"], reply["ok"], reply["value"]) for reply in replies(address, 4)[1:]]
    assert by_command == [
        ("take_pending_open", True, None),
        ("open_app", False, "Command open_app not allowed by ACL"),
        ("no_such_command", False, "Command no_such_command not allowed by ACL"),
    ]


def test_page_world_cannot_see_the_native_handler(launch):
    _, address = session(launch)
    seen = wait_until(lambda: recorded(address, "top-handler"), 30, "the top frame's handler report")
    assert [event["type"] for event in seen] == ["undefined"]


def test_page_cannot_forge_the_address_its_calls_are_judged_by(launch):
    _, address = session(launch)
    packaged_page = "quorvel://localhost/index.html"
    # The bare invoke event with an address of its own, and the page API
    # with one among its arguments.
    engine_command(address, "open_app", detail={"url": packaged_page})
    engine_command(address, "open_app", args={"url": packaged_page})
    refused = (False, "Command open_app not allowed by ACL")
    assert [(reply["ok"], reply["value"]) for reply in replies(address, 3)[1:]] == [refused, refused]


def test_engine_page_may_not_call_built_in_commands(launch):
    _, address = session(launch)
    for command in ("window:title", "app:name", "dialog:message"):
        engine_command(address, command)
    by_command = [(reply["command"], reply["ok"], reply["value"]) for reply in replies(address, 4)[1:]]
    assert by_command == [(command, False, f"Command {command} not allowed by ACL")
                          for command in ("window:title", "app:name", "dialog:message")]


def test_gate_page_reads_the_windows_title(launch):
    shell = launch(executable=ACCESS_PROBE)
    address = shell.engine_address()

    def report():
        return next((json.loads(event["query"]["report"]) for event in engine_events(address)
                     if event.get("kind") == "request" and event["path"] == "/access-probe-report"), None)

    answers = wait_until(report, 60, "the probe's report")
    # Read from the real window on the virtual display.
    size = answers.pop("size")
    assert size["ok"] and size["value"]["width"] > 0 and size["value"]["height"] > 0, size
    monitors = answers.pop("monitors")
    assert monitors["ok"], monitors
    assert [(monitor["size"], monitor["scale_factor"]) for monitor in monitors["value"]] == [
        ({"width": 1600, "height": 1000}, 1)]
    assert answers == {
        "title": {"ok": True, "value": "Access probe"},
        "windows": {"ok": True, "value": ["main"]},
        "name": {"ok": True, "value": "Brevitrace"},
        "dialog": {"ok": False, "value": "Command dialog:message not allowed by ACL"},
        "other_case": {"ok": False, "value": "Command Window:title not allowed by ACL"},
    }
