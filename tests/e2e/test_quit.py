"""The end of a run: SIGTERM goes through the quit handshake with the engine's
page, the engine is stopped, and the shell ends with code 0, or keeps running
when the page refuses."""

import ctypes
import os
import re
import signal
import time

from shell_harness import recorded, wait_until


def start_on_the_session_page(launch, env):
    shell = launch(env=env)
    address = shell.engine_address()
    shell.wait_for_window()
    wait_until(lambda: recorded(address, "page-loaded"), 60, "the session page's load report")
    return shell, address


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5), ("pad", ctypes.c_long * 24)]


def ask_to_close(display_name, window):
    """What a window manager sends when a person closes the window."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(display_name.encode())
    assert display, "cannot open the display"
    try:
        event = _ClientMessage(type=33, display=display, window=window, format=32,
                               message_type=x11.XInternAtom(display, b"WM_PROTOCOLS", 0))
        event.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        assert x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)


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

def test_a_page_that_refuses_keeps_the_shell_through_sigterms_and_its_close(launch):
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

    # Its window's close asks it again, and it refuses that too.
    window = shell.wait_for_window()
    ask_to_close(shell.display.name, window)
    wait_until(lambda: len(answered()) == 2, 30, "the page's second answer")
    shell.assert_running("a refused close to keep the shell")
    assert [event["command"] for event in recorded(address, "hook")] == ["quit", "quit"]
    assert shell.windows() == [window]


def test_closing_the_last_window_asks_its_page_then_stops_the_engine(launch):
    shell, _ = start_on_the_session_page(launch, {})
    ask_to_close(shell.display.name, shell.wait_for_window())
    assert shell.wait_for_exit(60) == 0

    lines = messages(shell)
    stop = [line for line in lines
            if line == "bye" or (line.startswith("engine: ") and line.endswith("quit requested; exiting"))]
    assert len(stop) == 2 and stop[1] == "bye", lines
    assert "SIGTERM" not in lines


def window_roles(shell):
    """The label of each visible window of the shell, by X window id."""
    found = {}
    for window in shell.windows():
        role = re.search(r'= "(.*)"', shell.display.run("xprop", "-id", str(window), "WM_WINDOW_ROLE"))
        found[window] = role.group(1) if role else None
    return found


def test_closing_a_job_window_asks_only_its_page(launch):
    shell, address = start_on_the_session_page(launch, {})
    main = shell.wait_for_window()
    shell.display.run("xdotool", "windowfocus", "--sync", str(main))
    shell.display.run("xdotool", "key", "ctrl+shift+n")
    wait_until(lambda: len(recorded(address, "page-loaded")) == 2, 60, "the job window's page")
    job = wait_until(lambda: next((window for window, role in window_roles(shell).items() if role == "job-1"), None),
                     30, "the job window")

    ask_to_close(shell.display.name, job)
    wait_until(lambda: list(window_roles(shell).values()) == ["main"], 30, "the job window to close")
    assert [event["command"] for event in recorded(address, "hook")] == ["quit"]
    # The answer's own reply may not be recorded: its window goes with it.
    replies = [(event["command"], event["ok"]) for event in recorded(address, "command-reply")
               if event["command"].startswith("quit_")]
    assert replies[:1] == [("quit_ack", True)], replies
    shell.assert_running("the main window to stay")
    assert "bye" not in messages(shell)
