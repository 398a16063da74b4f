"""The page API on an engine page, seen from the stand-in's session page."""

from shell_harness import engine_command, recorded, wait_until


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
