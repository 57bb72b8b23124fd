# Prints, as JSON, the paragraphs and text boxes of the running programs' accessibility trees
# (AT-SPI) whose text holds the given words: their role and name, their text as a screen reader
# gets it, and the roles of the objects inside them.
import json
import warnings
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore")
words = sys.argv[1]


def text_of(node):
    text = node.get_text_iface()
    return None if text is None else text.get_text(0, text.get_character_count())


def roles_below(node):
    out = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            out.append(child.get_role_name())
            out.extend(roles_below(child))
    return out


def find(node, found):
    try:
        role = node.get_role_name()
        text = text_of(node) if role in ("paragraph", "entry") else None
    except Exception:
        return
    if text is not None and words in text:
        found.append(
            {"role": role, "name": node.get_name(), "text": text, "inside": roles_below(node)}
        )
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            find(child, found)


found = []
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None:
        find(app, found)
print(json.dumps(found, ensure_ascii=False))
