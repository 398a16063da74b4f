import pytest

from shell_harness import ShellRun, VirtualDisplay


@pytest.fixture
def display(tmp_path):
    screen = VirtualDisplay(tmp_path / "xvfb.log")
    yield screen
    screen.close()


@pytest.fixture
def launch(display, tmp_path):
    """Starts the shell; by default with a data folder that does not exist yet."""
    runs = []

    def start(data=str(tmp_path / "data"), env=None, args=()):
        run = ShellRun(display, tmp_path / f"run-{len(runs)}", data, env, args)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.close()
