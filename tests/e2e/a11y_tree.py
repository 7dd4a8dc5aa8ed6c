"""Prints the accessibility tree of the desktop's applications as JSON: each node its role, its
name and its children. Runs under Debian's own python3, which has the GObject bindings
(python3-gi, gir1.2-atspi-2.0), on the session bus and display of its environment."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import GLib, Atspi  # noqa: E402


def node(accessible, depth=0):
    """The node and its children, or None when it went away while being read: a box that closes
    as the tree is walked is not there, as on the next walk."""
    try:
        children = []
        if depth < 40:  # a dialog is far shallower; a broken tree must not recurse for ever
            for i in range(accessible.get_child_count()):
                child = accessible.get_child_at_index(i)
                if child is not None:
                    children.append(node(child, depth + 1))
        return {"role": accessible.get_role_name(), "name": accessible.get_name() or "",
                "children": [child for child in children if child is not None]}
    except GLib.Error:
        return None


json.dump(node(Atspi.get_desktop(0)), sys.stdout)
