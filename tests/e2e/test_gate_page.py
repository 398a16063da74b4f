"""The gate page end to end: the road to the engine's session in the main
window, and what the page tells a person when the engine cannot start."""

import json
import re

import pytest

from page_reader import ACCESSIBLE, read_pages
from shell_harness import recorded, wait_until


def test_gate_page_opens_the_engine_session_in_the_main_window(launch, tmp_path):
    report = tmp_path / "engine-report.json"
    shell = launch(env={"STANDIN_REPORT": str(report)})
    address = shell.engine_address()
    window = shell.wait_for_window()
    wait_until(lambda: recorded(address, "page-loaded"), 60, "the session page's load report")
    token = json.loads(report.read_text())["token"]

    requests = recorded(address, "request")
    sessions = [request for request in requests if request["path"] == "/__quorvel/session"]
    assert [session["query"] for session in sessions] == [{"t": token}]
    # The token travels in the session address alone: the shell's own
    # requests (under /api/) carry it in a header, the page's never do.
    assert [request for request in requests if token in json.dumps(request["query"])] == sessions
    page_requests = [request for request in requests if not request["path"].startswith("/api/")]
    assert all("x-quorvel-token" not in request["headers"] for request in page_requests), page_requests

    # The gate script asked for the address (it ran under the page's
    # policy) and replaced itself with the session in the main window.
    shell.wait_for_log_line(r" INFO opening the app from the engine$")
    wait_until(lambda: shell.window_title(window) == "Brevitrace engine", 30, "the session page's title")
    assert shell.windows() == [window]


def unavailable_view(shell):
    """The gate page's heading and message once the page reads as failed,
    and whether it still reads as starting."""
    for page in read_pages(shell):
        texts = [(element["role"], element["level"], element["text"]) for element in page]
        for at, (role, level, text) in enumerate(texts):
            if role == "heading" and level == "2" and at + 1 < len(texts):
                starting = any("Starting the drawing engine" in text for _, _, text in texts)
                return text, texts[at + 1], starting
    return None


ENGINE_FAILURES = [
    pytest.param(True, {"QUORVEL_ENGINE": None},
                 re.escape("The drawing engine is missing from this installation. Reinstall Brevitrace."),
                 id="engine-missing"),
    pytest.param(False, {"STANDIN_EXIT_BEFORE_ANNOUNCE": "3"},
                 re.escape("the drawing engine stopped during start-up (") + r"[^)]*\b3\b[^)]*"
                 + re.escape("); see {logs}/engine-stderr.log"),
                 id="engine-exits-before-announcing"),
]


@pytest.mark.parametrize("engineless, env, message", ENGINE_FAILURES)
def test_gate_page_tells_why_the_engine_cannot_start(launch, engineless_bundle, tmp_path, engineless, env, message):
    data = tmp_path / "data"
    options = {"executable": engineless_bundle} if engineless else {}
    shell = launch(data=str(data), env={**ACCESSIBLE, **env}, **options)
    shell.wait_for_window()

    heading, shown, starting = wait_until(lambda: unavailable_view(shell), 60, "the gate page's failure view",
                                          interval=0.5)
    assert heading == "Brevitrace cannot start"
    role, _, text = shown
    assert role == "paragraph"
    assert re.fullmatch(message.replace(re.escape("{logs}"), re.escape(str(data / "logs"))), text), text
    assert not starting
