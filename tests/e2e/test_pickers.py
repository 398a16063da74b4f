"""The native pickers as a person meets them: an engine page asks for a path,
GTK's own file chooser opens over the shell's window, and what the person
does there is what the page receives."""

from shell_harness import engine_command, engine_events, wait_until

# GTK's own chooser rather than the desktop portal's, which a test session
# does not run.
PICKER_ENV = {"GTK_USE_PORTAL": "0"}


def replies(address, command):
    return [event for event in engine_events(address)
            if event.get("kind") == "command-reply" and event.get("command") == command]


def session(launch, tmp_path):
    (tmp_path / "work").mkdir()
    shell = launch(env=PICKER_ENV)
    address = shell.engine_address()
    wait_until(lambda: [e for e in engine_events(address) if e.get("kind") == "page-loaded"], 60, "the session page")
    return shell, address


def dialog(shell, title):
    """The dialog window titled `title`, once it shows, with the keyboard's focus."""
    def found():
        shell.assert_running(f"the dialog {title!r}")
        ids = shell.display.run("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
        return int(ids[0]) if ids else None

    window = wait_until(found, 30, f"the dialog {title!r}")
    shell.display.run("xdotool", "windowfocus", "--sync", str(window))
    return window


def answer(address, command, count):
    return wait_until(lambda: replies(address, command)[count - 1:count], 30, f"the reply to {command}")[0]


def keys(shell, *names):
    shell.display.run("xdotool", "key", "--delay", "50", *names)


def test_save_picker_offers_the_suggested_name_takes_a_typed_path_and_cancels(launch, tmp_path):
    shell, address = session(launch, tmp_path)

    # Confirmed as offered: the suggested name in the folder the chooser shows.
    engine_command(address, "pick_save_path", {"name": "Bracket.brevitrace"})
    dialog(shell, "Save job")
    keys(shell, "Return")
    first = answer(address, "pick_save_path", 1)
    assert first["ok"] is True
    assert first["value"].endswith("/Bracket.brevitrace"), first

    # A path typed over the suggested name is what comes back, as typed.
    typed = tmp_path / "work" / "Housing.brevitrace"
    engine_command(address, "pick_save_path", {"name": "Bracket.brevitrace"})
    dialog(shell, "Save job")
    keys(shell, "ctrl+a")
    shell.display.run("xdotool", "type", "--delay", "20", str(typed))
    keys(shell, "Return")
    second = answer(address, "pick_save_path", 2)
    assert (second["ok"], second["value"]) == (True, str(typed))

    # Cancelled: null, not an error.
    engine_command(address, "pick_save_path", {"name": "Bracket.brevitrace"})
    dialog(shell, "Save job")
    keys(shell, "Escape")
    third = answer(address, "pick_save_path", 3)
    assert (third["ok"], third["value"]) == (True, None)
    assert shell.running()


def test_folder_picker_shows_its_title_and_cancels_to_null(launch, tmp_path):
    shell, address = session(launch, tmp_path)
    engine_command(address, "pick_folder", {"title": "Export drawings to", "start": str(tmp_path / "work")})
    dialog(shell, "Export drawings to")
    keys(shell, "Escape")
    reply = answer(address, "pick_folder", 1)
    assert (reply["ok"], reply["value"]) == (True, None)
