"""Reads the shell's menus through the accessibility tree (AT-SPI): what a
person's assistive technology sees of the menu bar and of any menu open,
with where each entry stands on the screen, so that a test can point the
mouse at it.

The reading runs in a child Python process, since the AT-SPI library binds
to one bus for the life of a process and each shell has a bus of its own."""

import json
import sys

from page_reader import children, read_accessible


def read_menus(shell):
    """Every menu bar, menu and menu item of the shell's windows, in tree
    order: {"role", "name", "showing", "box": [x, y, width, height], "keys"}."""
    return read_accessible(shell, __file__)


def showing(menus, role, name):
    """The entry `name` with `role` that shows on the screen now, if any."""
    return next((entry for entry in menus
                 if entry["role"] == role and entry["name"] == name and entry["showing"]), None)


def centre(entry):
    x, y, width, height = entry["box"]
    return x + width // 2, y + height // 2


def _dump():
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    roles = {Atspi.Role.MENU_BAR, Atspi.Role.MENU, Atspi.Role.MENU_ITEM, Atspi.Role.CHECK_MENU_ITEM}

    def keys(node):
        if "Action" not in node.get_interfaces() or Atspi.Action.get_n_actions(node) == 0:
            return ""
        return Atspi.Action.get_key_binding(node, 0) or ""

    def entries(node, into):
        if node.get_role() in roles:
            box = Atspi.Component.get_extents(node, Atspi.CoordType.SCREEN)
            into.append({"role": node.get_role_name(), "name": node.get_name(),
                         "showing": node.get_state_set().contains(Atspi.StateType.SHOWING),
                         "box": [box.x, box.y, box.width, box.height], "keys": keys(node)})
        for child in children(node):
            entries(child, into)
        return into

    desktop = Atspi.get_desktop(0)
    shells = [app for app in children(desktop) if app.get_name() == "quorvel-desktop"]
    json.dump([entry for app in shells for entry in entries(app, [])], sys.stdout)


if __name__ == "__main__":
    _dump()
