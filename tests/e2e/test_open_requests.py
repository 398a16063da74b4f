"""Job files reaching the engine's pages: from the launch arguments, from a
later launch of the application, and from the desktop's Open requests over
the session bus; and the shell without a session bus."""

import os

from shell_harness import START_TIMEOUT, engine_command, recorded, wait_until

# A relative path with quotation marks, a backslash, a line break and letters
# that are not ASCII ("İ" lower-cases to two code points): the page must get
# it exactly as it was given.
AWKWARD_PATH = 'jobs/Straße "Q" \\ drei\nZeilen İ.BreviTrace'


def session_page(shell):
    address = shell.engine_address()
    wait_until(lambda: recorded(address, "page-loaded"), START_TIMEOUT, "the session page")
    return address


def opened(address):
    """The paths the page hook received with "openPath", in order."""
    return [event.get("arg") for event in recorded(address, "hook") if event.get("command") == "openPath"]


def wait_for_opened(address, count):
    return wait_until(lambda: opened(address) if len(opened(address)) >= count else None, 30,
                      f"{count} job files at the page")


def data_folder_state(shell):
    """Every file of the data folder with its size and time, but the log's
    size and time, which the running shell may change; and the log's start
    lines, which only a shell that set itself up writes."""
    root = shell.log_path.parent.parent
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            stat = os.stat(path)
            files[os.path.relpath(path, root)] = None if name == "shell.log" else (stat.st_size, stat.st_mtime_ns)
    starts = [line for line in shell.log_lines() if "starting; data" in line]
    return files, starts


def test_of_two_job_files_at_launch_only_the_second_reaches_the_first_engine_page(launch):
    shell = launch(args=("/jobs/first.brevitrace", "notes.txt", "/jobs/Second.BREVITRACE"))
    address = session_page(shell)
    collected = wait_until(lambda: recorded(address, "command-reply"), 30, "the page's take_pending_open")
    assert [(reply["command"], reply["value"]) for reply in collected[:1]] == [
        ("take_pending_open", "/jobs/Second.BREVITRACE")]
    # The slot is empty once taken.
    engine_command(address, "take_pending_open")
    replies = wait_until(lambda: recorded(address, "command-reply")[1:], 30, "the second take_pending_open")
    assert replies[0]["value"] is None
    assert opened(address) == ["/jobs/Second.BREVITRACE"]


def test_a_later_launch_hands_its_job_file_to_the_engine_page_and_ends(launch, tmp_path):
    shell = launch()
    address = session_page(shell)
    window = shell.wait_for_window()
    shell.display.run("xdotool", "windowfocus", str(window))
    engines, windows, before = shell.engines(), shell.windows(), data_folder_state(shell)
    assert len(engines) == 1

    status = shell.launch_again("notes.txt", AWKWARD_PATH, "/jobs/a.brevitrace.bak", cwd=tmp_path)

    assert status == 0
    assert wait_for_opened(address, 1) == [AWKWARD_PATH]
    # The later process opened no window, started no engine and wrote
    # nothing into the data folder.
    assert shell.windows() == windows
    assert shell.engines() == engines
    assert data_folder_state(shell) == before
    assert shell.running()


def test_arguments_that_are_not_utf8_are_handed_over_without_a_loss(launch):
    shell = launch()
    address = session_page(shell)
    assert shell.launch_again(b"/jobs/\xff\xfe.brevitrace", "/jobs/after.brevitrace") == 0
    received = wait_for_opened(address, 2)
    assert len(received) == 2 and received[1] == "/jobs/after.brevitrace"
    assert shell.running()


def test_the_desktops_open_requests_reach_the_engine_page_decoded(launch):
    shell = launch()
    address = session_page(shell)
    # What a file manager sends for an application with a desktop entry; an
    # address of another host and one with no path name no local file.
    shell.call_on_bus("org.freedesktop.Application.Open",
                      "['file://elsewhere/skipped.brevitrace', 'file:///home/ana/My%20Bracket.brevitrace', 'mailto:x']",
                      "{}")
    assert wait_for_opened(address, 1) == ["/home/ana/My Bracket.brevitrace"]
    # GApplication's own Open, as another instance of a GLib program sends it.
    shell.call_on_bus("org.gtk.Application.Open", "['file://localhost/tmp/b%C3%A9%2Fc.brevitrace']", "''", "{}")
    assert wait_for_opened(address, 2) == ["/home/ana/My Bracket.brevitrace", "/tmp/bé/c.brevitrace"]


def test_a_later_launch_without_arguments_brings_the_main_window_forward(launch):
    shell = launch()
    session_page(shell)
    window = shell.wait_for_window()
    root = shell.display.run("xdotool", "search", "--maxdepth", "0", "--name", "").split()[0]
    shell.display.run("xdotool", "windowfocus", root)
    wait_until(lambda: shell.display.run("xdotool", "getwindowfocus").strip() == root, 30, "the focus on the root")

    assert shell.launch_again() == 0
    wait_until(lambda: shell.display.run("xdotool", "getwindowfocus").strip() == str(window), 30,
               "the focus on the main window")


def test_without_a_session_bus_each_launch_runs_alone(launch, tmp_path):
    runs = [launch(data=str(tmp_path / name), bus=False) for name in ("first", "second")]
    for shell in runs:
        session_page(shell)
        # The gate page's update check warns too, as the update server cannot be reached here.
        warnings = [line for line in shell.log_lines() if " WARN " in line and "update check failed" not in line]
        assert len(warnings) == 1, warnings
        assert "no session bus" in warnings[0] and "running as a lone instance" in warnings[0]
    assert all(shell.running() for shell in runs)
