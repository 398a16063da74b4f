"""The main window: the packaged gate page, and web content in WebKit's sandbox."""

import os

from shell_harness import colour_counts, wait_until

# Colours of the gate page's light scheme (its style sheet).
PAPER = "#f5f2ea"
STAMP_WASH = "#f6e3df"


def test_main_window_shows_the_packaged_gate_page(launch, tmp_path):
    # No engine, so the gate page stays and shows why.
    shell = launch(env={"QUORVEL_ENGINE": str(tmp_path / "no-engine")})
    window = shell.wait_for_window()
    wait_until(lambda: shell.window_title(window) == "Brevitrace", 60, "the page's title on the window")

    # The paper comes from the packaged style sheet; the stamp behind the
    # failure text shows that the packaged script ran under the page's
    # policy and had its open_app call answered through the page API.
    def gate_page_drawn():
        shell.assert_running("the gate page")
        counts = colour_counts(shell.screenshot())
        return counts.get(PAPER, 0) > 100_000 and counts.get(STAMP_WASH, 0) > 500

    wait_until(gate_page_drawn, 60, "the gate page with its failure message", interval=0.5)


def test_web_processes_run_in_the_sandbox(launch):
    shell = launch()
    shell.wait_for_window()
    web_processes = wait_until(shell.web_processes, 60, "a web process")
    own_namespace = os.readlink("/proc/self/ns/pid")
    for pid in web_processes:
        assert os.readlink(f"/proc/{pid}/ns/pid") != own_namespace, f"web process {pid} is not sandboxed"
