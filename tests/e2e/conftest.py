import shutil
from pathlib import Path

import pytest

from shell_harness import EXECUTABLE, ShellRun, VirtualDisplay


@pytest.fixture
def display(tmp_path):
    screen = VirtualDisplay(tmp_path / "xvfb.log")
    yield screen
    screen.close()


@pytest.fixture
def launch(display, tmp_path):
    """Starts the shell; by default with a data folder that does not exist yet."""
    runs = []

    def start(data=str(tmp_path / "data"), env=None, args=(), executable=EXECUTABLE, bus=True, services=()):
        run = ShellRun(display, tmp_path / f"run-{len(runs)}", data, env, args, executable, bus, services)
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.close()


@pytest.fixture
def engineless_bundle(tmp_path):
    """A copy of the bundle executable in a bundle of its own whose resource
    folder holds no engine: the installation with its engine missing."""
    bin_folder = tmp_path / "engineless" / "bin"
    bin_folder.mkdir(parents=True)
    (tmp_path / "engineless" / "Resources").mkdir()
    return Path(shutil.copy2(EXECUTABLE, bin_folder / EXECUTABLE.name))
