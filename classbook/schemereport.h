// SPDX-License-Identifier: MIT
#pragma once

// Report cards of a class with its own grading scheme: one A4 page per student with the
// class, the term, the scheme, the student's seat, number and name, then every item under its
// category with the mark as typed and the score it counts, each category's result, the
// semester score, whether it passes, and the rank where the scheme publishes it; one such
// card per subject of the class, or one card with every subject.

#include "classbook/classfile.h"
#include "classbook/xlsxstream.h"

#include <QString>

class QPagedPaintDevice;

namespace classbook {

// The whole-class card instead (subject AllSubjects): every subject's semester score with its
// 節數 and whether it passes, the average over the subjects (see SubjectsResults) and its rank
// where every subject's scheme publishes rank.

// file must be a scheme class, subject one of its subjects or AllSubjects; students in seat
// order. Needs a GUI application (offscreen will do). control is told of the pages painted; its
// cancel stops at the next page, failing with Cancelled().
bool PaintSchemeReportCards(QPagedPaintDevice *device, const ClassStore &file, SubjectId subject,
                            QString *error, const StreamControl &control = {});

// Written whole or not at all.
bool WriteSchemeReportCardsPdf(const QString &path, const ClassStore &file, SubjectId subject,
                               QString *error, const StreamControl &control = {});

} // namespace classbook
