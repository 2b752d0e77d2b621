// SPDX-License-Identifier: MIT
#pragma once
// Small helpers for driving a window the way a teacher does.

#include "runtime/numtext/numtext.h"

#include <QApplication>
#include <QClipboard>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

namespace testing {

// Pastes over the field's text through the clipboard (Ctrl+V).
inline void Paste(QWidget *f, const QString &text)
{
    QApplication::clipboard()->setText(text);
    f->setFocus();
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(f, Qt::Key_V, Qt::ControlModifier);
}

// Selects the field's text and types over it, one character at a time, as a teacher does
// (any character, Chinese and full-width ones too). An empty text deletes the selection. A
// text with characters no key types (a tab, a direction mark), or too long to type by hand,
// is pasted instead.
inline void Type(QWidget *f, const QString &text)
{
    if (text.size() > 200) {
        Paste(f, text);
        return;
    }
    for (QChar c : text) {
        if (!c.isPrint() && !c.isSurrogate()) {
            Paste(f, text);
            return;
        }
    }
    f->setFocus();
    QTest::keyClick(f, Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(f, Qt::Key_Delete);
        return;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, f, Qt::Key_unknown, text.mid(i, n), Qt::NoModifier);
        i += n - 1;
    }
}

// The tooltip shown when the mouse rests at a point of a widget; empty for none.
inline QString TipOver(QWidget *on, QPoint at)
{
    // A tip fades out a moment after it is hidden.
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("(the last tip stays)");
    QHelpEvent help(QEvent::ToolTip, at, on->mapToGlobal(at));
    QApplication::sendEvent(on, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

inline QString Hex(runtime::Colour c)
{
    return QString::fromStdString(runtime::HexFromColour(c));
}

} // namespace testing
