"""What both screen-reader clients share: the failures found so far, and the window's
application on the accessibility bus."""
import sys
import time

import pyatspi

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)


def find_app():
    for _ in range(150):
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name and app.name.lower().startswith("kestrone"):
                return app
        time.sleep(0.2)
    sys.exit("FAIL: the window never appeared on the accessibility bus")
