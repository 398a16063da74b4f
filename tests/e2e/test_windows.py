"""The shell's windows end to end: job windows from the menu's shortcut, window
titles that follow the page, downloads into the Downloads folder, and the
addresses a window refuses to load."""

import json
import re
from pathlib import Path

from shell_harness import engine_script, recorded, wait_until

# How long a page may take to show or to act: a generous guard.
PAGE_TIMEOUT = 120


def session(launch, env=None):
    """A shell whose main window shows the stand-in's session page."""
    shell = launch(env=env)
    address = shell.engine_address()
    window = shell.wait_for_window()
    wait_until(lambda: recorded(address, "page-loaded"), PAGE_TIMEOUT, "the session page")
    return shell, address, window


def roles(shell):
    """The label of each visible window of the shell, by X window id (its role)."""
    found = {}
    for window in shell.windows():
        line = shell.display.run("xprop", "-id", str(window), "WM_WINDOW_ROLE")
        role = re.search(r'= "(.*)"', line)
        found[window] = role.group(1) if role else None
    return found


def press(shell, window, keys):
    shell.display.run("xdotool", "windowfocus", "--sync", str(window))
    shell.display.run("xdotool", "key", keys)


def session_requests(address):
    return [event for event in recorded(address, "request") if event["path"] == "/__quorvel/session"]


def test_new_window_waits_for_the_engine_then_opens_job_1_and_job_2(launch):
    # The engine announces late, so the gate page shows while the key is pressed.
    shell = launch(env={"STANDIN_ANNOUNCE_DELAY_MS": "4000"})
    main = shell.wait_for_window()
    press(shell, main, "ctrl+shift+n")
    shell.wait_for_log_line(r" INFO new window: the drawing engine is not running$")
    assert list(roles(shell).values()) == ["main"]

    address = shell.engine_address()
    wait_until(lambda: recorded(address, "page-loaded"), PAGE_TIMEOUT, "the session page")
    token = session_requests(address)[0]["query"]["t"]
    for count, label in enumerate(["job-1", "job-2"], start=2):
        press(shell, main, "ctrl+shift+n")
        wait_until(lambda: len(recorded(address, "page-loaded")) == count, PAGE_TIMEOUT, f"{label}'s session page")
        assert sorted(roles(shell).values()) == sorted(["main", "job-1", "job-2"][:count])
        # Each job window opens on the session address, token and all.
        assert [request["query"] for request in session_requests(address)] == [{"t": token}] * count
        window = next(window for window, role in roles(shell).items() if role == label)
        wait_until(lambda: shell.window_title(window) == "Brevitrace engine", PAGE_TIMEOUT, f"{label}'s title")
    assert [line for line in shell.log_lines() if "new window" in line and " WARN " in line] == []


def test_window_title_follows_the_page_title(launch):
    shell, address, window = session(launch)
    wait_until(lambda: shell.window_title(window) == "Brevitrace engine", PAGE_TIMEOUT, "the page's title")
    # The page's title reaches the shell with its blanks collapsed, as a
    # document's title is; a very long one is cut on its way to the screen
    # at 1000 characters, so the long title here stays below that.
    for title, shown in [("Bracket job", "Bracket job"), ("   ", "Brevitrace"), ("Bracket job 2", "Bracket job 2"),
                         ("", "Brevitrace"), ("Job on http://127.0.0.1:1/", "Brevitrace"), ("x" * 990, "x" * 990),
                         ("Bracket\u00e9 \u2014 1", "Bracket\u00e9 \u2014 1"), ("a\u0007b", "a\u0007b")]:
        engine_script(address, f"document.title = {json.dumps(title)};")
        wait_until(lambda: shell.window_title(window) == shown, PAGE_TIMEOUT, f"the window title {shown[:40]!r}")


def downloads_home(root):
    """A home whose XDG Downloads folder is ~/Downloads, as a desktop sets it up."""
    home = Path(root) / "dl-home"
    (home / ".config").mkdir(parents=True)
    (home / ".config" / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    (home / "Downloads").mkdir()
    return home


def files_in(folder):
    return sorted(path.name for path in folder.iterdir())


def test_downloads_land_in_the_downloads_folder_under_free_names(launch, tmp_path):
    home = downloads_home(tmp_path)
    downloads = home / "Downloads"
    shell, address, _ = session(launch, env={"HOME": str(home)})

    def download(name, body):
        engine_script(address, "var link = document.createElement('a');"
                               f"link.href = '/__test/download?name=' + encodeURIComponent({json.dumps(name)})"
                               f" + '&body=' + encodeURIComponent({json.dumps(body)});"
                               "document.body.appendChild(link); link.click();")

    def landed(names):
        def done():
            present = files_in(downloads)
            return present == sorted(names) and all((downloads / n).stat().st_size > 0 for n in names)
        wait_until(done, PAGE_TIMEOUT, f"the downloads {names}")

    download("report.pdf", "first report")
    landed(["report.pdf"])
    download("report.pdf", "second report")
    landed(["report.pdf", "report (1).pdf"])
    assert (downloads / "report.pdf").read_text() == "first report"
    assert (downloads / "report (1).pdf").read_text() == "second report"

    # A suggested name that is a path stays inside the folder.
    download("../../.bashrc", "not a shell profile")
    wait_until(lambda: len(files_in(downloads)) == 3, PAGE_TIMEOUT, "the third download")
    landed(files_in(downloads))
    assert not (home / ".bashrc").exists() and not (tmp_path / ".bashrc").exists()
    assert (downloads / "report.pdf").read_text() == "first report"


def test_navigations_off_the_loopback_host_do_not_happen(launch):
    shell, address, window = session(launch)
    port = address.rstrip("/").rsplit(":", 1)[1]
    elsewhere = f"http://localhost:{port}"
    steps = [
        # A frame on the engine's own host loads; one on another host does not.
        f"var f = document.createElement('iframe'); f.src = 'http://127.0.0.1:{port}/landed-allowed-frame';"
        "document.body.appendChild(f);",
        f"var f = document.createElement('iframe'); f.src = '{elsewhere}/landed-frame'; document.body.appendChild(f);",
        f"window.open('{elsewhere}/landed-open');",
        f"var a = document.createElement('a'); a.href = '{elsewhere}/landed-link'; document.body.appendChild(a);"
        "a.click();",
        f"var form = document.createElement('form'); form.method = 'post'; form.action = '{elsewhere}/landed-form';"
        "document.body.appendChild(form); form.submit();",
        f"location.href = '/__test/redirect?to=' + encodeURIComponent('{elsewhere}/landed-redirect');",
        f"location.href = '{elsewhere}/landed-script';",
        f"location.href = 'http://[::1]:{port}/landed-ipv6';",
        "location.href = 'about:blank';",
    ]
    for step in steps:
        ran = len(recorded(address, "script-ran"))
        engine_script(address, step)

        # The page is still there to run a script after the step. A refused redirect
        # stops the document's loads in flight, which may take a queued
        # script's answer or a record with it, so the probe is queued again
        # until one of them has run.
        def probed():
            if len(recorded(address, "script-ran")) > ran + 1:
                return True
            engine_script(address, "void 0;")
            return False

        wait_until(probed, PAGE_TIMEOUT, f"the page after {step[:60]!r}", interval=2)

    wait_until(lambda: any(event["path"] == "/landed-allowed-frame" for event in recorded(address, "request")),
               PAGE_TIMEOUT, "the allowed frame's request")
    landed = sorted(event["path"] for event in recorded(address, "request") if event["path"].startswith("/landed"))
    assert landed == ["/landed-allowed-frame"]
    assert recorded(address, "script-failed") == []
    assert shell.windows() == [window]
    assert [line for line in shell.log_lines() if "landed" in line and "allowed" not in line] == []
