// SPDX-License-Identifier: MIT
#pragma once
// The stream of batches classfile_writer applies in the kill test, and the test replays to
// know what a file must hold after the first n of them. Batch k inserts one student (the
// file's id k + 1 in a fresh file), with long texts so the log fills and checkpoints as it
// runs; every third batch edits the student before it, every fifth removes an older one, and
// the class's name counts the batches applied.

#include "classbook/classfile.h"

#include <QString>

namespace stream {

inline classbook::ClassInfo Info(int applied)
{
    return {QString::number(applied), QStringLiteral("115"), QStringLiteral("1"),
            classbook::SheetKind::Quick};
}

inline classbook::Batch Batch(int k)
{
    const classbook::SheetShape shape = classbook::ShapeOf(classbook::SheetKind::Quick);
    classbook::Batch b;
    classbook::Student s;
    s.seat = k % 60 + 1;
    s.number = QString::number(1150000 + k);
    s.name = QStringLiteral("學生%1").arg(k);
    for (int i = 0; i < shape.fields; ++i)
        s.fields.push_back(QString((k * 37 + i * 101) % (classbook::MaxTextLength + 1),
                                   QChar(0x4E00 + (k * 13 + i) % 2000)));
    for (int i = 0; i < shape.ticks; ++i)
        s.ticks.push_back((k >> i) & 1);
    b.inserts.push_back(s);
    if (k % 3 == 2)
        b.cells.push_back(
            {k, classbook::FieldColumn(k % shape.fields), QStringLiteral("改%1").arg(k)});
    if (k % 5 == 4)
        b.removes.push_back(k - 3);
    b.settings.emplace_back(k % shape.settings, QString::number(k));
    b.info = Info(k + 1);
    return b;
}

} // namespace stream
