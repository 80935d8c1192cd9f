#!/usr/bin/python3
"""A whole upgrade driven as a screen-reader user drives it.

    screen_reader_walk.py PROGRAM DEVICE_ADDRESS

Runs inside a session bus (dbus-run-session) on an X server with a window
manager. It turns accessibility on as a screen reader does, starts PROGRAM,
and then finds every control it uses through the accessibility tree alone,
by role and name: it presses buttons through their actions and types the
device's address with the keyboard into the address field. On each dialog it
reaches it lists the controls that have no accessible name ("unnamed: ...")
and checks that the dialog's description is its body text and that the
window manager offers neither maximize nor resize. Exit status 0 when the
upgrade reached the success dialog and the program ended with status 0, with
no unnamed control and no failed check on the way.
"""

import os
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

WAIT_S = 60  # the longest wait for one dialog or control
problems = []


def note(text):
    print(text, flush=True)


def problem(text):
    problems.append(text)
    note("problem: " + text)


def enable_accessibility():
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled", GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, -1, None)


def children(node):
    out = []
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            out.append(child)
    return out


def descendants(node):
    for child in children(node):
        yield child
        yield from descendants(child)


def application(_program):
    """The program's application in the tree: it calls itself zuv-upgrade."""
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        if app.get_name() == "zuv-upgrade":
            return app
    return None


def wait_for(find, what, program_process):
    end = time.monotonic() + WAIT_S
    while time.monotonic() < end:
        try:
            found = find()
        except GLib.Error:
            found = None
        if found is not None:
            return found
        if program_process.poll() is not None:
            raise SystemExit(f"the program ended (status {program_process.returncode}) "
                             f"before {what} appeared")
        time.sleep(0.05)
    raise SystemExit(f"{what} did not appear within {WAIT_S} s")


def title_matches(name, title):
    """A title ending in "*" matches every name that begins with the rest."""
    return name.startswith(title[:-1]) if title.endswith("*") else name == title


def dialog(program, process, title):
    def find():
        app = application(program)
        if app is None:
            return None
        found = None
        for window in children(app):
            if window.get_role() != Atspi.Role.DIALOG:
                continue
            if not window.get_state_set().contains(Atspi.StateType.SHOWING):
                continue
            if title_matches(window.get_name(), title):
                found = window
            else:
                # A dialog the walk passes on its way (connecting, waiting,
                # uploading): its title may carry changing numbers.
                survey(window, "".join(c for c in window.get_name() if not c.isdigit()))
        return found
    found = wait_for(find, f'the dialog "{title}"', process)
    survey(found, "".join(c for c in found.get_name() if not c.isdigit()))
    return found


def control(window, process, roles, name):
    def find():
        for node in descendants(window):
            if node.get_role() in roles and node.get_name() == name:
                return node
        return None
    role_names = "/".join(Atspi.role_get_name(r) for r in roles)
    return wait_for(find, f'the {role_names} "{name}"', process)


BUTTON = [Atspi.Role.PUSH_BUTTON]
FIELD = [Atspi.Role.TEXT, Atspi.Role.ENTRY]
surveyed = set()


def survey(window, title):
    """Lists the unnamed controls of a dialog (once per dialog)."""
    if title in surveyed:
        return
    surveyed.add(title)
    nodes = list(descendants(window))
    for node in nodes:
        if not node.get_name().strip():
            problem(f'unnamed: {node.get_role_name()} in "{title}"')
    note(f'dialog "{title}": ' + ", ".join(f"{n.get_role_name()} \"{n.get_name()[:40].replace(chr(10), ' ')}\""
                                           for n in nodes))
    window_manager_check(title)


def text_of(node):
    text = node.get_text_iface()
    if text is None:
        return None
    return text.get_text(0, text.get_character_count())


def window_manager_check(title):
    """The window manager offers neither maximize nor resize for a dialog."""
    try:
        ids = subprocess.run(["xdotool", "search", "--name", "^" + re.escape(title) + "$"],
                             capture_output=True,
                             text=True, timeout=10).stdout.split()
    except (OSError, subprocess.TimeoutExpired):
        problem("xdotool could not list the windows")
        return
    for window_id in ids:
        actions = subprocess.run(["xprop", "-id", window_id, "_NET_WM_ALLOWED_ACTIONS"],
                                 capture_output=True, text=True, timeout=10).stdout
        if "_NET_WM_ACTION_" not in actions:
            continue  # not a window the window manager manages
        for offered in ("MAXIMIZE_HORZ", "MAXIMIZE_VERT", "RESIZE"):
            if "_NET_WM_ACTION_" + offered in actions:
                problem(f'the window manager offers {offered.lower()} for "{title}"')


def press(node, what):
    action = node.get_action_iface()
    if action is None or action.get_n_actions() == 0:
        raise SystemExit(f"{what} offers no action")
    names = [action.get_action_name(i) for i in range(action.get_n_actions())]
    index = names.index("Press") if "Press" in names else 0
    action.do_action(index)
    note(f"pressed {what}")


def type_text(node, text, what):
    component = node.get_component_iface()
    if component is None or not component.grab_focus():
        raise SystemExit(f"{what} does not take the focus")
    end = time.monotonic() + 10
    while not node.get_state_set().contains(Atspi.StateType.FOCUSED):
        if time.monotonic() > end:
            raise SystemExit(f"{what} did not report the focus")
        time.sleep(0.05)
    for ch in text:
        Atspi.generate_keyboard_event(ord(ch), None, Atspi.KeySynthType.SYM)
        time.sleep(0.02)
    note(f'typed "{text}" into {what}')


def expect_description(window, title, begins):
    description = window.get_description()
    if not description.startswith(begins):
        problem(f'the description of "{title}" is "{description[:60]}", '
                f'not its body text ("{begins}...")')


def main():
    program, address = sys.argv[1], sys.argv[2]
    enable_accessibility()
    process = subprocess.Popen([program])
    try:
        welcome = dialog(program, process, "Kelvro Firmware Upgrade Utility")
        expect_description(welcome, "Kelvro Firmware Upgrade Utility", "Welcome to the Kelvro")
        press(control(welcome, process, BUTTON, "Upgrade Firmware"), 'the button "Upgrade Firmware"')

        title = "ZUV-4000/4100 Firmware Upgrade"
        warning = dialog(program, process, title)
        expect_description(warning, title, "WARNING: Forcing a firmware upgrade")
        press(control(warning, process, BUTTON, "Continue"), 'the button "Continue"')

        title = "ZUV Firmware Upgrade"
        entry = dialog(program, process, title)
        expect_description(entry, title, "This program will upgrade your ZUV")
        field = control(entry, process, FIELD, "Please enter IP address of your ZUV:")
        type_text(field, address, "the address field")
        shown = text_of(field)
        if shown != address:
            problem(f'the address field reads "{shown}" after typing "{address}"')
        press(control(entry, process, BUTTON, "OK"), 'the button "OK"')

        title = "Confirm Upgrade to Ver. *"
        confirm = dialog(program, process, title)
        expect_description(confirm, title, "The following information was extracted")
        for label in ("Serial Number", "MAC Address", "Software Version", "Hardware Version",
                      "Product Name"):
            value = text_of(control(confirm, process, FIELD, label))
            note(f"{label}: {value}")
            if not value:
                problem(f'the field "{label}" shows nothing')
        press(control(confirm, process, BUTTON, "Upgrade"), 'the button "Upgrade"')

        title = f"ZUV@{address} Upgrade Successful!"
        success = dialog(program, process, title)
        expect_description(success, title, "Your ZUV has been successfully")
        version = text_of(control(success, process, FIELD,
                                  "Your ZUV has been successfully upgraded to the version "
                                  "shown below."))
        note(f"new version: {version}")
        press(control(success, process, BUTTON, "OK"), 'the button "OK"')
        status = process.wait(timeout=WAIT_S)
        note(f"the program ended with status {status}")
        if status != 0:
            problem(f"the program ended with status {status}")
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    if problems:
        note(f"{len(problems)} problem(s)")
        return 1
    note("the walk reached the success dialog")
    return 0


if __name__ == "__main__":
    sys.exit(main())
