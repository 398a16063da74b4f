"""The page API on an engine page, seen from the stand-in's session page."""

from shell_harness import engine_command, engine_events, wait_until


def recorded(address, kind):
    return [event for event in engine_events(address) if event.get("kind") == kind]


def session(launch):
    shell = launch()
    address = shell.engine_address()
    wait_until(lambda: recorded(address, "page-loaded"), 60, "the session page")
    return shell, address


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

    def all_replies():
        replies = recorded(address, "command-reply")
        return replies if len(replies) >= 4 else None

    replies = wait_until(all_replies, 30, "the replies")
    # The page's own take_pending_open on load comes first.
    by_command = [(reply["command"], reply["ok"], reply["value"]) for reply in replies[1:4]]
    assert by_command == [
        ("take_pending_open", True, None),
        ("open_app", False, "Command open_app not allowed by ACL"),
        ("no_such_command", False, "Command no_such_command not allowed by ACL"),
    ]
