#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads a running program through AT-SPI, as a screen reader does: the accessible names of
its controls, and the text-changed events and texts of its computed fields after real typing.

usage: atspi_check.py APP_NAME WINDOW_CAPTION   (the program runs already; its focus starts in
its first field)
"""
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

CASES = {
    # app: (names that must be there, keys typed into the first field, {field: text after})
    "scorvane": (
        ["作業1分數", "作業1加權分數", "作業1百分比", "期末考分數", "學期總分", "作業平均",
         "作業加權小計", "第5級分數", "期中考點選分數 85", "歸零"],
        "90",
        {"學期總分": " 9", "作業平均": "22.5", "作業1加權分數": " 9"},
    ),
    "quillmark": (
        ["期末考分數", "期中考分數", "平時作業7分數", "計入平時作業7", "平時作業百分比",
         "總成績", "清除", "關閉"],
        "90",
        {"總成績": " 0"},
    ),
}


def fail(message):
    print("FAIL:", message)
    sys.exit(1)


def find_app(name):
    for _ in range(100):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_name() == name:
                return app
        time.sleep(0.1)
    fail(f"{name} is not on the accessibility bus")


def walk(node):
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child
            yield from walk(child)


def text_of(node):
    return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))


def main():
    app_name, caption = sys.argv[1], sys.argv[2]
    names, keys, after = CASES[app_name]
    app = find_app(app_name)
    by_name = {node.get_name(): node for node in walk(app)}
    for name in names:
        if name not in by_name:
            fail(f"{app_name}: no control is called {name}")

    changed = set()

    def on_change(event):
        changed.add(event.source.get_name())

    listener = Atspi.EventListener.new(on_change)
    listener.register("object:text-changed")
    subprocess.run(["xdotool", "search", "--sync", "--name", f"^{caption}$", "windowfocus",
                    "--sync", "type", "--delay", "50", keys], check=True)
    context = GLib.MainContext.default()
    deadline = time.time() + 5
    while time.time() < deadline and not set(after) <= changed:
        context.iteration(False)
        time.sleep(0.01)
    for name, text in after.items():
        if name not in changed:
            fail(f"{app_name}: no text-changed event from {name}")
        if text_of(by_name[name]) != text:
            fail(f"{app_name}: {name} reads {text_of(by_name[name])!r}, not {text!r}")
    print(f"{app_name}: {len(names)} names, text-changed events and texts of {sorted(after)}")


if __name__ == "__main__":
    main()
