"""Page calls that wait long before their answer: the shell keeps running
after the answer reaches the page. The gate page's open_app waits for the
engine's late announcement, in several shells side by side, since a fault
here showed in only some of the runs."""

import time

from shell_harness import wait_until

SHELLS = 4
# Longer than the web engine's idle time for the JavaScript it made to read
# the call.
ANNOUNCE_DELAY_MS = 12000
# How long each shell must keep running after its answer.
AFTER_ANSWER = 20.0


def test_shells_keep_running_after_a_long_pending_page_call_is_answered(launch, tmp_path):
    env = {"STANDIN_ANNOUNCE_DELAY_MS": str(ANNOUNCE_DELAY_MS)}
    shells = [launch(data=str(tmp_path / f"data-{index}"), env=env) for index in range(SHELLS)]

    answered = {}
    for shell in shells:
        shell.wait_for_log_line(r" INFO opening the app from the engine$", timeout=120)
        answered[shell] = time.monotonic()

    ended = []

    def all_watched():
        now = time.monotonic()
        for shell in shells:
            if shell not in ended and not shell.running():
                ended.append(shell)
        return all(now - at > AFTER_ANSWER for at in answered.values())

    wait_until(all_watched, AFTER_ANSWER + 60, f"{AFTER_ANSWER:.0f} s after each answer", interval=0.5)
    assert [(shell.exit_status(), shell.stderr()[-2000:]) for shell in ended] == []
