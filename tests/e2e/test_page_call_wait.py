"""A page call answered long after it was made: the shell keeps running
after the answer reaches the page. The gate page's open_app waits through
the 60 s of a health probe that never sees a healthy answer, in several
shells side by side, since a fault here showed in only some of the runs."""

import contextlib
import time

from page_reader import ACCESSIBLE, read_pages
from shell_harness import ShellRun, VirtualDisplay, wait_until

SHELLS = 4
# "ok" must be the boolean true: the probe goes on until it gives up.
UNHEALTHY = {"STANDIN_HEALTH_BODY": '{"ok":"true"}'}
FAILURE = "the drawing engine is not answering"
# How long each shell must keep running after its answer.
AFTER_ANSWER = 20.0


def test_shells_keep_running_after_a_long_pending_page_call_is_answered(tmp_path):
    with contextlib.ExitStack() as cleanup:

        # Short folder names: the web engine's sockets live in them.
        def start(index, display, env):
            shell = ShellRun(display, tmp_path / f"run-{index}", str(tmp_path / f"data-{index}"), env)
            cleanup.callback(shell.close)
            return shell

        def new_display(name):
            display = VirtualDisplay(tmp_path / f"xvfb-{name}.log")
            cleanup.callback(display.close)
            return display

        shared = new_display("shared")
        shells = [start(index, shared, UNHEALTHY) for index in range(SHELLS)]
        # One more, whose page is read through the accessibility tree: that
        # needs a display of its own.
        reader = start(SHELLS, new_display("reader"), {**ACCESSIBLE, **UNHEALTHY})
        shells.append(reader)

        # The failure is published, and open_app answered with it, right
        # after this line.
        answered = []
        for shell in shells:
            shell.wait_for_log_line(f" ERROR engine failed: {FAILURE}$", timeout=180)
            answered.append(time.monotonic())

        ended = {}

        def watched_long_enough():
            for index, shell in enumerate(shells):
                if index not in ended and not shell.running():
                    ended[index] = shell.exit_status()
            return time.monotonic() - max(answered) > AFTER_ANSWER

        wait_until(watched_long_enough, AFTER_ANSWER + 60, f"{AFTER_ANSWER:.0f} s after the last answer",
                   interval=0.5)
        assert ended == {}, "\n\n".join(f"shell {index} ended with {status}:\n" + shells[index].stderr()[-2000:]
                                        for index, status in ended.items())

        def shown():
            return FAILURE in [element["text"] for page in read_pages(reader) for element in page]

        wait_until(shown, 30, "the gate page's failure message", interval=0.5)
