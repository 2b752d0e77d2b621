#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the running class book through AT-SPI, as a screen reader does: the accessible names
of its controls (a figure of the statistics with its value), then a score typed with real keys into the roster's first score cell, and the
student's total read back from the roster's table, the name-change event of that cell that told
of it and the status bar's announcement of it; then the cursor moved down the column, each cell
heard with its student (the row header) and its score; then a refused key heard as the status
bar's message.

usage: atspi_tallyfen.py WINDOW_NAME_REGEX KEYS STUDENT...   (prints the total it read; the
students are the second, third and fourth rows' row headers, "2 號 陳柏翰")
"""
import re
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

from atspi_check import fail, find_app  # noqa: E402

NAMES = ["學生名單", "尋找學生", "全班統計", "總分分布圖", "平均", "中位數", "標準差", "不及格",
         "成績表", "作業1分數", "學期總分"]
TOTAL_HEADER = "學期總分"


def walk(node, depth=0):
    # A table's cells are reached through the table interface, not by walking.
    if depth > 40 or node.get_role() == Atspi.Role.TABLE:
        return
    for i in range(node.get_child_count()):
        child = node.get_child_at_index(i)
        if child is not None:
            yield child
            yield from walk(child, depth + 1)


def main():
    caption, keys, students = sys.argv[1], sys.argv[2], sys.argv[3:]
    app = find_app("tallyfen")
    nodes = list(walk(app))
    names = {n.get_name() for n in nodes}
    for name in NAMES:
        if name not in names:
            fail(f"no control is called {name}")
    # A figure is heard with its value, not as its caption again.
    if not any(re.fullmatch(r"平均 -?\d+\.\d\d", n or "") for n in names):
        fail(f"no figure is heard with its value: {sorted(n for n in names if n)}")
    tables = [n for n in nodes if n.get_role() == Atspi.Role.TABLE and n.get_name() == "學生名單"]
    if not tables:
        fail("no roster table")
    table = tables[0]
    columns = Atspi.Table.get_n_columns(table)
    headers = [Atspi.Table.get_column_description(table, c) for c in range(columns)]
    if TOTAL_HEADER not in headers:
        fail(f"the roster has no {TOTAL_HEADER} column: {headers}")
    total_column = headers.index(TOTAL_HEADER)

    def total():
        return Atspi.Table.get_accessible_at(table, 0, total_column).get_name()

    before = total()
    heard = []

    def on_event(event):
        try:
            heard.append((event.type, event.source.get_role_name(), event.source.get_name()))
        except GLib.Error:
            heard.append((event.type, "gone", ""))

    listener = Atspi.EventListener.new(on_event)
    listener.register("object:property-change:accessible-name")
    subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", caption, "windowfocus", "--sync",
                    "type", "--delay", "60", keys], check=True)
    context = GLib.MainContext.default()
    deadline = time.time() + 5
    while time.time() < deadline and total() == before:
        context.iteration(False)
        time.sleep(0.01)
    for _ in range(30):
        context.iteration(False)
        time.sleep(0.01)
    after = total()
    if after == before:
        fail(f"the total still reads {before!r} after typing {keys!r}")
    told = [h for h in heard if h[0] == "object:property-change:accessible-name"
            and h[1] == "table cell" and h[2] == after]
    if not told:
        fail(f"no name-change event from the total's cell; heard {sorted(set(heard))}")
    # One message, the new total (the bridge may pass the one change on more than once).
    announced = {h[2] for h in heard if h[0] == "object:property-change:accessible-name"
                 and h[1] == "status bar"}
    if len(announced) != 1 or not announced.pop().endswith(f"的{TOTAL_HEADER}：{after}"):
        fail(f"the new total was not announced once in the status bar; heard {heard}")

    def keys_pressed(*names):
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", caption, "windowfocus", "--sync",
                        "key", "--delay", "80", *names], check=True)

    def settle(until, seconds=5):
        deadline = time.time() + seconds
        while time.time() < deadline and not until():
            context.iteration(False)
            time.sleep(0.01)
        for _ in range(20):
            context.iteration(False)
            time.sleep(0.01)

    # Down the column: each cell the focus comes to, with its row header.
    focused = []

    def on_focus(event):
        try:
            if event.detail1 == 1 and event.source.get_role() == Atspi.Role.TABLE_CELL:
                focused.append(event.source)
        except GLib.Error:
            pass

    focus_listener = Atspi.EventListener.new(on_focus)
    focus_listener.register("object:state-changed:focused")
    keys_pressed("Return", *["Down"] * (len(students) - 1))
    settle(lambda: len(focused) >= len(students))
    said = []
    for cell in focused:
        row = Atspi.Table.get_row_at_index(table, cell.get_index_in_parent())
        column = Atspi.Table.get_column_at_index(table, cell.get_index_in_parent())
        header = Atspi.Table.get_row_header(table, row)
        heard_cell = (header.get_name() if header else Atspi.Table.get_row_description(table, row),
                      headers[column], cell.get_name())
        if not said or said[-1] != heard_cell:  # one move may be told more than once
            said.append(heard_cell)
    if [s[0] for s in said[-len(students):]] != students:
        fail(f"moving down the column, heard {said}, not the students {students}")
    if any(not s[2] for s in said):
        fail(f"a cell was heard without its score: {said}")

    # A key the roster refuses (Delete on a result: the total, just before the comment column)
    # is heard as the status bar's message.
    heard.clear()
    keys_pressed("End", "Left", "Delete")
    settle(lambda: any(h[1] == "status bar" for h in heard))
    if not any(h[1] == "status bar" and "計算結果" in h[2] for h in heard):
        fail(f"the refusal was not heard from the status bar; heard {sorted(set(heard))}")
    print(after)


if __name__ == "__main__":
    main()
