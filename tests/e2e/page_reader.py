"""Reads the shell's pages the way a person's assistive technology does:
through the accessibility tree (AT-SPI) on the shell's own session bus.

The reading runs in a child Python process, since the AT-SPI library binds
to one bus for the life of a process and each shell has a bus of its own."""

import json
import os
import subprocess
import sys
from pathlib import Path

# What a run must be given so that its windows and pages join the
# accessibility tree: the harness turns the bridge off by default.
ACCESSIBLE = {"NO_AT_BRIDGE": None}


def _session_bus(shell):
    """The address of the private session bus the shell runs on."""
    pid = shell.shell_pid()
    if pid is not None:
        for entry in Path(f"/proc/{pid}/environ").read_bytes().split(b"\0"):
            if entry.startswith(b"DBUS_SESSION_BUS_ADDRESS="):
                return entry.split(b"=", 1)[1].decode()
    raise AssertionError("the shell's process or its session bus was not found")


def read_accessible(shell, reader):
    """What the script `reader` prints as JSON, run on the shell's bus."""
    env = dict(os.environ, DISPLAY=shell.display.name, DBUS_SESSION_BUS_ADDRESS=_session_bus(shell))
    done = subprocess.run([sys.executable, reader], env=env, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError("reading the accessibility tree failed:\n" + done.stderr[-4000:])
    return json.loads(done.stdout)


def read_pages(shell):
    """Every web document that the shell's windows show, each a list of its
    accessible elements in document order: {"role", "text", "level"}."""
    return read_accessible(shell, __file__)


def children(node):
    """The accessible children of an AT-SPI node, in order."""
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            yield child


def _dump():
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    def text_of(node):
        if "Text" not in node.get_interfaces():
            return node.get_name()
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))

    def elements(node, into):
        into.append({"role": node.get_role_name(), "text": text_of(node),
                     "level": node.get_attributes().get("level")})
        for child in children(node):
            elements(child, into)
        return into

    def documents(node):
        if node.get_role() == Atspi.Role.DOCUMENT_WEB:
            yield elements(node, [])
            return
        for child in children(node):
            yield from documents(child)

    desktop = Atspi.get_desktop(0)
    shells = [app for app in children(desktop) if app.get_name() == "quorvel-desktop"]
    json.dump([document for app in shells for document in documents(app)], sys.stdout)


if __name__ == "__main__":
    _dump()
