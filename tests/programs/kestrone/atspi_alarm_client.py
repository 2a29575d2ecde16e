#!/usr/bin/python3
"""What a screen reader hears of an alarm, from the events it listens to: the simulated chip
runs hot for a few seconds, and a reader must be told once, as the alarm starts, with a
notification that starts showing (how Orca announces one), while the readouts tell each new
value once and no unchanged one."""
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_common import check, failures, find_app


find_app()
events = []


def heard(event):
    try:
        role, name = event.source.getRole(), event.source.name
    except Exception:  # a source gone by now
        return
    events.append((time.monotonic(), event.type, role, name, event.detail1))


for kind in ("object:state-changed:showing", "object:property-change:accessible-name",
             "window:create"):
    pyatspi.Registry.registerEventListener(heard, kind)
seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 30
GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
pyatspi.Registry.start()

announced = [e for e in events if e[1] == "object:state-changed:showing" and e[4] == 1
             and e[2] in (pyatspi.ROLE_NOTIFICATION, pyatspi.ROLE_ALERT)]
check(len(announced) == 1, "alarm announcements: %s" % [e[3] for e in announced])
check(all("Temperature abnormal!" in e[3] for e in announced),
      "the announcement says %s" % [e[3] for e in announced])

# A readout's name changes once per new value: no two changes to one name in a row. The
# name is read as the event arrives, so only the values of the updates a second apart count,
# not the names the window gives its keys as it is built.
last = {}
for t, kind, role, name, _ in events:
    if kind != "object:property-change:accessible-name" or role != pyatspi.ROLE_PUSH_BUTTON \
       or ", " not in name:
        continue
    caption = name.split(",")[0]
    check(last.get(caption) != name, "%r told again at %.1f s" % (name, t - events[0][0]))
    last[caption] = name
check(len(last) >= 4, "readouts heard: %s" % sorted(last))

if failures:
    print("FAIL:\n  " + "\n  ".join(failures))
    sys.exit(1)
print("PASS")
