"""The end of a run: SIGTERM goes through the quit handshake with the engine's
page, the engine is stopped, and the shell ends with code 0, or keeps running
when the page refuses."""

import os
import re
import signal
import time

from shell_harness import engine_events, wait_until


def recorded(address, kind):
    return [event for event in engine_events(address) if event.get("kind") == kind]


def start_on_the_session_page(launch, env):
    shell = launch(env=env)
    address = shell.engine_address()
    shell.wait_for_window()
    wait_until(lambda: recorded(address, "page-loaded"), 60, "the session page's load report")
    return shell, address


def messages(shell):
    """The log's lines without their time and level."""
    return [re.sub(r"^\S+ \S+ ", "", line) for line in shell.log_lines()]


def test_sigterm_asks_the_page_stops_the_engine_and_ends_with_zero(launch):
    # An engine that ignores its quit request, so that the log shows both ways
    # the shell tells it to stop.
    shell, _ = start_on_the_session_page(launch, {"STANDIN_IGNORE_QUIT": "1"})
    os.kill(shell.shell_pid(), signal.SIGTERM)
    assert shell.wait_for_exit(60) == 0

    lines = messages(shell)
    steps = {"SIGTERM": "SIGTERM", "bye": "bye"}
    engine_steps = {"quit requested; ignoring it": "quit request", "standard input closed; exiting": "stdin closed"}

    def step(line):
        if line in steps:
            return steps[line]
        if line.startswith("engine: "):
            return next((name for text, name in engine_steps.items() if line.endswith(text)), None)
        return None

    order = [step(line) for line in lines if step(line)]
    assert order == ["SIGTERM", "quit request", "stdin closed", "bye"], lines

def test_a_page_that_refuses_keeps_the_shell_and_a_further_sigterm_does_nothing(launch):
    shell, address = start_on_the_session_page(launch, {"STANDIN_PAGE_QUIT": "refuse"})
    os.kill(shell.shell_pid(), signal.SIGTERM)

    def answered():
        return [event for event in recorded(address, "command-reply") if event["command"] == "quit_answer"]

    wait_until(answered, 30, "the page's answer")
    assert [event["command"] for event in recorded(address, "hook")] == ["quit"]
    assert [(event["ok"], event["value"]) for event in answered()] == [(True, None)]

    os.kill(shell.shell_pid(), signal.SIGTERM)
    # Nothing is to happen, so there is nothing to wait for but a while.
    time.sleep(3)
    shell.assert_running("a second SIGTERM to do nothing")
    assert [event["command"] for event in recorded(address, "hook")] == ["quit"]
    assert messages(shell).count("SIGTERM") == 1
    assert "bye" not in messages(shell)
