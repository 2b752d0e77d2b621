// SPDX-License-Identifier: MIT
#pragma once

// Report cards: one page per student with the class, the term, the student's seat, number
// and name, the sheet window as it shows that student, and the results. One paginating
// painter serves the printer, the preview and PDF; the sheet is painted through the window's
// own drawing, so the page holds vector shapes and text in embedded fonts.

#include "classbook/classdata.h"

#include <QString>
#include <vector>

class QPagedPaintDevice;

namespace classbook {

// Paints one page per student on the device (a QPrinter, a QPdfWriter), in the order given.
// Needs a GUI application (offscreen will do). False with the reason if the device cannot be
// painted on.
bool PaintReportCards(QPagedPaintDevice *device, const ClassInfo &info,
                      const std::vector<QString> &settings, const std::vector<Student> &students,
                      QString *error);

// Writes the report cards as an A4 PDF file, whole or not at all.
bool WriteReportCardsPdf(const QString &path, const ClassInfo &info,
                         const std::vector<QString> &settings, const std::vector<Student> &students,
                         QString *error);

// "115 學年度上學期 301 班": the parts the class has, no separator for a part it lacks.
QString ClassTitle(const ClassInfo &info);

// A term as it reads: 上, 1 (or 一) "上學期"; 下, 2 "下學期"; another number "第 3 學期"; a
// text ending in 學期 as it is; any other text with 學期 after it; empty for none.
QString TermText(const QString &term);

} // namespace classbook
