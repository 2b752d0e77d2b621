// SPDX-License-Identifier: MIT
#pragma once

// A scheme as a small, readable JSON file (.tallyfen-scheme) that a school's 教務處 hands to
// every teacher. The file names its format and version; every weight, score and rule is text
// as the school writes it:
//
//   { "format": "tallyfen-scheme", "version": 1, "name": "國中-平時40定期60",
//     "passLine": "60", "makeUp": "record-pass", "absent": "zero", "publishRank": false,
//     "itemRounding": null,
//     "root": { "id": "t0", "name": "學期成績", "rounding": { "mode": "half-up", "places": 0 },
//               "children": [ { "id": "t1", "name": "平時成績", "weight": "40%",
//                               "dropLowest": 1, "children": [ … ] }, … ] } }
//
// A node with "children" is a category ("ratio", "dropLowest", "rounding"); one without is an
// item ("fullMarks", "date"). Either may hold "adjustments": [{ "kind": "sqrt10" | "linear" |
// "add" | "cap", "a": "1.2", "b": "5", "students": [ids] }]. A bad file is refused whole, and
// the message names the file and the place in it.

#include "classbook/scheme/scheme.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace classbook::scheme {

inline constexpr int SchemeFileVersion = 1;
inline constexpr char SchemeFileSuffix[] = ".tallyfen-scheme";

QByteArray SchemeToJson(const Scheme &scheme);
// fileName is only for the message. The scheme read is checked as Compile checks it.
std::optional<Scheme> SchemeFromJson(const QByteArray &json, const QString &fileName,
                                     QString *error);

// Written beside the path and renamed over it: a failed write leaves no half file.
bool WriteSchemeFile(const Scheme &scheme, const QString &path, QString *error);
std::optional<Scheme> ReadSchemeFile(const QString &path, QString *error);

} // namespace classbook::scheme
