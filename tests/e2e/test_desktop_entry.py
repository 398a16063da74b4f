"""The bundle as `cmake --install` lays it out under a prefix, with what the
desktop needs: the entry, the bus service that starts the shell, the
job-file type and the icon; and a job file opened the way a file manager
opens it for an application whose entry is D-Bus activatable."""

import os
import shlex
import subprocess
from pathlib import Path

import pytest

from shell_harness import BUS_NAME, BUS_OBJECT, START_TIMEOUT, recorded, wait_until

BUILD_DIR = Path(os.environ.get("QUORVEL_BUILD_DIR", "build"))
ENTRY = "app.quorvel.desktop.desktop"
JOB_TYPE = "application/x-brevitrace"


@pytest.fixture
def prefix(tmp_path):
    """An installation of the bundle under a prefix of its own, with a
    blank in its path."""
    installed = tmp_path / "installed prefix"
    subprocess.run(["cmake", "--install", str(BUILD_DIR), "--prefix", str(installed)], check=True,
                   capture_output=True, timeout=120)
    return installed


def desktop_tool(prefix, *command):
    """Runs a desktop tool that sees this installation beside the system's."""
    env = dict(os.environ, XDG_DATA_DIRS=f"{prefix / 'share'}:/usr/share", XDG_DATA_HOME=str(prefix / "home-data"),
               XDG_CONFIG_HOME=str(prefix / "home-config"))
    return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60, check=True).stdout


def test_the_installation_makes_the_shell_the_application_for_job_files(prefix, tmp_path):
    executable = prefix / "bin" / "quorvel-desktop"
    assert os.access(executable, os.X_OK)
    assert os.access(prefix / "Resources" / "engine" / "quorvel", os.X_OK)
    for size in ("32x32", "128x128", "256x256"):
        assert (prefix / "share" / "icons" / "hicolor" / size / "apps" / "app.quorvel.desktop.png").is_file()
    assert (prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "app.quorvel.desktop.svg").is_file()

    entry = prefix / "share" / "applications" / ENTRY
    desktop_tool(prefix, "desktop-file-validate", str(entry))
    fields = dict(line.split("=", 1) for line in entry.read_text().splitlines() if "=" in line)
    assert fields["DBusActivatable"] == "true"
    assert fields["MimeType"] == JOB_TYPE + ";"
    assert shlex.split(fields["Exec"]) == [str(executable), "%F"]
    service = dict(line.split("=", 1) for line in
                   (prefix / "share" / "dbus-1" / "services" / "app.quorvel.desktop.service").read_text().splitlines()
                   if "=" in line)
    assert service["Name"] == BUS_NAME
    assert shlex.split(service["Exec"]) == [str(executable), "--gapplication-service"]

    # The steps of the README: the type is then known by the extension in
    # any case, the entry is offered for it and can be made its default.
    desktop_tool(prefix, "update-mime-database", str(prefix / "share" / "mime"))
    desktop_tool(prefix, "update-desktop-database", str(prefix / "share" / "applications"))
    job = tmp_path / "Bracket.BREVITRACE"
    job.write_text("job\n")
    assert f"standard::content-type: {JOB_TYPE}" in desktop_tool(prefix, "gio", "info", "-a",
                                                                  "standard::content-type", str(job))
    assert ENTRY in desktop_tool(prefix, "gio", "mime", JOB_TYPE)
    desktop_tool(prefix, "gio", "mime", JOB_TYPE, ENTRY)
    assert f"Default application for “{JOB_TYPE}”: {ENTRY}" in desktop_tool(prefix, "gio", "mime", JOB_TYPE)


def test_a_file_manager_open_starts_the_installed_shell_and_reaches_its_engine_page(launch, prefix, tmp_path):
    # The file manager asks the bus for the application by its name; the bus
    # starts the installed shell as a service and hands it the address.
    job = "file:///home/ana/My%20Bracket.brevitrace"
    call = shlex.join(["gdbus", "call", "--session", "--dest", BUS_NAME, "--object-path", BUS_OBJECT, "--method",
                       "org.freedesktop.Application.Open", f"['{job}']", "{}"])
    shell = launch(executable="/bin/sh", args=("-c", f"{call} && exec sleep 600"),
                   services=(prefix / "share" / "dbus-1" / "services",))
    address = shell.engine_address()
    # No engine page existed when the request came, so the page collects it.
    collected = wait_until(lambda: recorded(address, "command-reply"), START_TIMEOUT, "the page's take_pending_open")
    assert (collected[0]["command"], collected[0]["value"]) == ("take_pending_open", "/home/ana/My Bracket.brevitrace")
    assert shell.log_lines()[0].endswith("starting; data " + shell.data)
