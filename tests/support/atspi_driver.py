#!/usr/bin/env python3
"""Drives a desk as a person with a screen reader or a switch device would: through AT-SPI, on the session
bus of the environment (DBUS_SESSION_BUS_ADDRESS), where that desk is the only application.

  atspi_driver.py [--wait MS] find PATH          exits 0 when a showing control matches PATH
  atspi_driver.py [--wait MS] press PATH         its first action ("Press")
  atspi_driver.py [--wait MS] type PATH TEXT     replaces the text of a text field
  atspi_driver.py [--wait MS] text PATH          prints its text (or its name)
  atspi_driver.py [--wait MS] description PATH   prints its accessible description
  atspi_driver.py [--wait MS] extents PATH       prints x y width height on the screen
  atspi_driver.py [--wait MS] attributes PATH TEXT   prints the text attributes where TEXT first appears
  atspi_driver.py tree                           prints every showing control's role and name

PATH is accessible names separated by "/": each name is looked for below the control the previous one
found ("Connect to Remote Device/Connect"). A name may end in "*" to match by its beginning, or begin with
"*" to match by its end; a "/" that belongs to a name is written "\\/".
Exit status: 0 done, 1 not found in time, 2 found but the action failed.
"""
import re
import sys
import time

import pyatspi


def showing(acc):
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING)
    except Exception:
        return False


def matches(acc, name):
    try:
        text = acc.name or ""
    except Exception:
        return False
    if name.endswith("*"):
        return text.startswith(name[:-1])
    if name.startswith("*"):
        return text.endswith(name[1:])
    return text == name


def walk(acc, depth=0):
    if depth > 60:
        return
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        if child is None or not showing(child):
            continue
        yield child
        yield from walk(child, depth + 1)


def find(path):
    scopes = [pyatspi.Registry.getDesktop(0)]
    for name in (part.replace("\\/", "/") for part in re.split(r"(?<!\\)/", path)):
        found = None
        for scope in scopes:
            for acc in walk(scope):
                if matches(acc, name):
                    found = acc
                    break
            if found:
                break
        if not found:
            return None
        scopes = [found]
    return scopes[0]


def main(argv):
    wait_ms = 0
    if len(argv) > 2 and argv[1] == "--wait":
        wait_ms = int(argv[2])
        argv = argv[:1] + argv[3:]
    command = argv[1]
    if command == "tree":
        for acc in walk(pyatspi.Registry.getDesktop(0)):
            print(f"{acc.getRoleName()}: {acc.name}")
        return 0
    path = argv[2]
    deadline = time.monotonic() + wait_ms / 1000
    acc = find(path)
    while acc is None and time.monotonic() < deadline:
        time.sleep(0.1)
        acc = find(path)
    if acc is None:
        print(f"not found: {path}", file=sys.stderr)
        return 1
    try:
        if command == "find":
            print(acc.getRoleName())
        elif command == "press":
            action = acc.queryAction()
            if not action.doAction(0):
                return 2
        elif command == "type":
            editable = acc.queryEditableText()
            if not editable.setTextContents(argv[3]):
                return 2
        elif command == "text":
            try:
                text = acc.queryText()
                print(text.getText(0, -1))
            except NotImplementedError:
                print(acc.name)
        elif command == "description":
            print(acc.description)
        elif command == "attributes":
            text = acc.queryText()
            offset = text.getText(0, -1).find(argv[3])
            if offset < 0:
                print(f"{argv[3]!r} is not in the text", file=sys.stderr)
                return 2
            attributes, _, _ = text.getAttributeRun(offset, False)
            print(";".join(sorted(attributes)))
        elif command == "extents":
            box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            print(box.x, box.y, box.width, box.height)
        else:
            print(f"unknown command {command}", file=sys.stderr)
            return 2
    except Exception as error:  # the control went away, or has no such interface
        print(f"{command} {path}: {error}", file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
