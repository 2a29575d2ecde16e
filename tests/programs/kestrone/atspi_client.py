#!/usr/bin/python3
"""A screen reader's view of the running window, through AT-SPI: every control a user can
act on has a name, the readouts say their caption and value as the screen shows them, the
status line is a status bar, and an opened page reads the same way."""
import re
import sys
import time

import pyatspi

from atspi_common import check, failures, find_app


def walk(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from walk(node.getChildAtIndex(i), depth + 1)


def showing(node):
    states = node.getState()
    return states.contains(pyatspi.STATE_SHOWING) and states.contains(pyatspi.STATE_VISIBLE)


def actionable(node):
    try:
        return node.queryAction().nActions > 0
    except NotImplementedError:
        return False


def focusable(node):
    return node.getState().contains(pyatspi.STATE_FOCUSABLE)


def describe(node):
    return "%s %r" % (node.getRoleName(), node.name)


def check_named(app, where):
    shown = [n for n in walk(app) if showing(n)]
    interactive = [n for n in shown if actionable(n) or focusable(n)]
    check(len(interactive) > 5, "%s: only %d interactive controls" % (where, len(interactive)))
    for n in interactive:
        check(bool(n.name.strip()), "%s: unnamed %s in %s" % (where, describe(n), describe(n.parent) if n.parent else "?"))
    return shown


def by_name(nodes, pattern):
    return [n for n in nodes if re.search(pattern, n.name or "")]


app = find_app()
for _ in range(50):  # the start-up window has gone and the first update filled the readouts
    if by_name([n for n in walk(app) if showing(n)], r"^Temperature, \d"):
        break
    time.sleep(0.2)
nodes = check_named(app, "faceplate")

temp = by_name(nodes, r"^Temperature, ")
check(len(temp) >= 1, "no readout named Temperature")
if temp:
    check(re.match(r"^Temperature, \d+ \u00b0C, \d+ \u00b0F$", temp[0].name) is not None
          or re.match(r"^Temperature, \d+ C, \d+ F$", temp[0].name) is not None,
          "temperature reads %r" % temp[0].name)
for pattern in (r"^Core clock, (\d+|--) MHz$", r"^Memory clock, (\d+|--) MHz$",
                r"^AGP VDDQ, \d\.\d\d V$", r"^NVVDD, \d\.\d\d V$", r"^Fan, \w+"):
    check(len(by_name(nodes, pattern)) == 1, "no readout matching %s" % pattern)
for key in ("Preferences", "Smart Fan", "Display Mode", "Exit", "Minimize", "About Kestrone",
            "Questions and answers", "Open the maker's web site"):
    check(any(n.name == key and actionable(n) for n in nodes), "no key %r" % key)
# The window is a frame; the lamps are indicators, not keys; and the status bar a reader
# takes for the window's (the last one showing, as Orca looks for it) is the status line.
check(any(c.getRole() == pyatspi.ROLE_FRAME and c.name == "Kestrone" for c in app),
      "the main window is not a frame: %s" % [describe(c) for c in app])
lamps = by_name(nodes, r" alarm lamp: ")
check(len(lamps) >= 3, "lamps: %s" % [describe(n) for n in lamps])
for n in lamps:
    check(n.getRole() == pyatspi.ROLE_STATUS_BAR and not actionable(n), "lamp %s" % describe(n))
check(any(n.name == "Temperature alarm lamp: normal" for n in lamps), "no temperature lamp")
status = [n for n in nodes if n.getRole() == pyatspi.ROLE_STATUS_BAR]
check(bool(status) and status[-1].name == "Video Card Normal",
      "status bar: %s" % [describe(n) for n in status])


def open_page(key, ready):
    """Works a faceplate key as a reader does and waits for the page to show `ready`."""
    for n in walk(app):
        if n.name == key and actionable(n):
            n.queryAction().doAction(0)
            break
    for _ in range(50):
        shown = [n for n in walk(app) if showing(n)]
        if by_name(shown, ready):
            time.sleep(1.0)  # the doors slide open
            return [n for n in walk(app) if showing(n)]
        time.sleep(0.2)
    check(False, "%s did not open" % key)
    return []


def close_page(nodes):
    for n in nodes:
        if n.name == "Cancel" and actionable(n):
            n.queryAction().doAction(0)
            time.sleep(1.5)
            return


# The lists of the display page are named by their captions; their value stays the entry.
nodes = open_page("Display Mode", r"^Refresh Rate$")
lists = [n for n in nodes if n.getRole() == pyatspi.ROLE_COMBO_BOX]
check(sorted(n.name for n in lists) == ["Colors", "Refresh Rate", "Screen Area"],
      "display lists: %s" % [describe(n) for n in lists])
close_page(nodes)

# The help pane's links are links a reader can list and follow.
nodes = open_page("Questions and answers", r"^Help$")
pane = by_name(nodes, r"^Help$")
links = [n for n in walk(pane[0]) if n.getRole() == pyatspi.ROLE_LINK] if pane else []
names = [n.name for n in links]
check("Overclocking" in names and all(n.strip() for n in names), "help links: %r" % names)
if pane and "Overclocking" in names:
    text = pane[0].queryText()
    before = text.getText(0, -1)
    links[names.index("Overclocking")].queryAction().doAction(0)
    for _ in range(25):
        if pane[0].queryText().getText(0, -1) != before:
            break
        time.sleep(0.2)
    after = pane[0].queryText().getText(0, -1)
    check(after != before and "verclock" in after, "the link led to %r" % after[:80])

# Open the temperature page as a screen-reader user would: the readout's action.
if temp:
    temp[0].queryAction().doAction(0)
    page = []
    for _ in range(50):
        nodes = [n for n in walk(app) if showing(n)]
        page = by_name(nodes, r"^OK$")
        if page:
            break
        time.sleep(0.2)
    check(bool(page), "the temperature page did not open")
    time.sleep(1.5)  # the doors slide open and the help document is laid out
    nodes = check_named(app, "temperature page")
    sliders = [n for n in nodes if n.getRole() == pyatspi.ROLE_SLIDER]
    check(bool(sliders), "the temperature page has no slider")
    for s in sliders:
        # The value a screen reader speaks is the one the page shows: a temperature between
        # freezing and boiling, not the slider's mirrored raw position.
        value = s.queryValue()
        shown = by_name(nodes, r"\d+ ?\u00b0?C")
        texts = " ".join(n.name for n in shown)
        current = value.currentValue
        check(str(int(round(current))) in texts,
              "slider %s says %s; the page shows %r" % (describe(s), current, texts))

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("PASS")
