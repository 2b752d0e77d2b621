#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The zh_TW catalogue is current and complete: lupdate, run over the sources into a copy of the
committed .ts, finds no text it lacks and none it no longer needs, and every text has a finished
translation with the same %1, %2 ... as its English.

Usage: translations_check.py LUPDATE SOURCE_DIR"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

TS = os.path.join("tallyfen", "translations", "tallyfen_zh_TW.ts")


def messages(path):
    found = {}
    for context in ET.parse(path).getroot().iter("context"):
        for message in context.iter("message"):
            key = (context.findtext("name"), message.findtext("source"))
            found[key] = message.find("translation")
    return found


def main():
    lupdate, source = sys.argv[1], sys.argv[2]
    committed = os.path.join(source, TS)
    faults = []
    with tempfile.TemporaryDirectory() as folder:
        fresh = os.path.join(folder, "fresh.ts")
        shutil.copyfile(committed, fresh)
        subprocess.run([lupdate, "-no-obsolete", "-locations", "none", "-extensions", "cpp,h",
                        "-silent", os.path.join(source, "classbook"),
                        os.path.join(source, "tallyfen"), os.path.join(source, "school"), "-ts", fresh],
                       check=True, stderr=subprocess.DEVNULL)
        now, before = messages(fresh), messages(committed)
    for key in sorted(set(before) - set(now)):
        faults.append('%s: "%s" is no longer said in the sources' % key)
    for key, translation in sorted(now.items()):
        if key not in before:
            faults.append('%s: "%s" is not in %s' % (key[0], key[1], TS))
        elif translation is None or translation.get("type") or not (translation.text or ""):
            faults.append('%s: "%s" has no finished zh_TW translation' % key)
        elif set(re.findall(r"%\d", key[1])) != set(re.findall(r"%\d", translation.text)):
            faults.append('%s: "%s" and its translation "%s" differ in their %%N' % (
                key[0], key[1], translation.text))
    for fault in faults:
        print(fault)
    if faults:
        print("(the converter or `ninja update_translations` refreshes the .ts; then translate)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
