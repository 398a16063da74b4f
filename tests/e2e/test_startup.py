"""Start-up: the data folder, the log folder and the log file."""

import os
import re
import time

import pytest

from shell_harness import wait_until

START_LINE = re.compile(
    r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d+)?Z INFO quorvel shell 0\.3\.0 starting; data (?P<data>.*)$")
FAILURE = "quorvel: start-up failed: "


def start_line_folder(line):
    found = START_LINE.match(line)
    assert found, f"not the start line: {line!r}"
    return found.group("data")


def test_missing_data_folder_is_created_with_its_log(launch, tmp_path):
    data = tmp_path / "not" / "there" / "yet"
    shell = launch(data=str(data))
    shell.wait_for_log_line("starting; data")
    assert start_line_folder(shell.log_lines()[0]) == str(data)
    shell.wait_for_window()


@pytest.mark.parametrize("data", [None, b"\xffdata"], ids=["unset", "not-utf8"])
def test_without_usable_variable_the_data_folder_is_per_user(launch, tmp_path, data):
    per_user = tmp_path / "xdg-data"
    shell = launch(data=data, env={"XDG_DATA_HOME": str(per_user)})
    folder = per_user / "app.quorvel.desktop"
    shell.wait_for_log_line("starting; data", path=folder / "logs" / "shell.log")
    assert start_line_folder(shell.log_lines(folder / "logs" / "shell.log")[0]) == str(folder)


def test_no_usable_home_ends_start_up(launch, tmp_path):
    shell = launch(data=None, env={"HOME": None, "XDG_DATA_HOME": "relative/data"})
    assert shell.wait_for_exit() != 0
    assert FAILURE in shell.stderr()


def test_logs_being_a_file_ends_start_up_without_a_window(launch, tmp_path):
    data = tmp_path / "data"
    data.mkdir()
    (data / "logs").write_text("in the way\n")
    shell = launch(data=str(data))

    saw_window = False

    def ended():
        nonlocal saw_window
        saw_window = saw_window or bool(shell.windows())
        return not shell.running()

    wait_until(ended, 60, "the shell to end")
    assert shell.exit_status() != 0
    assert FAILURE in shell.stderr()
    assert not saw_window
    assert not any(path.name == "shell.log" for path in data.rglob("*"))


def test_log_that_cannot_be_opened_leaves_the_run_unlogged(launch, tmp_path):
    data = tmp_path / "data"
    (data / "logs" / "shell.log").mkdir(parents=True)
    shell = launch(data=str(data))
    shell.wait_for_window()
    # Give the engine start, which logs as it goes, time to get going.
    time.sleep(3)
    assert shell.running()
    assert list((data / "logs" / "shell.log").iterdir()) == []
    written = {os.path.relpath(path, data) for path in data.rglob("*") if path.is_file()}
    assert written <= {os.path.join("logs", "engine-stderr.log")}
