// SPDX-License-Identifier: MIT
#pragma once

// The selected student in the class's own sheet window (scorvane's or quillmark's Form1, as
// those programs build it), beside the roster. The two stay in step both ways:
// - file to sheet: showing a student, or any change of that student's texts or of the class's
//   settings, writes the texts into the sheet through classbook::ShowInWindow, so the sheet's
//   own handlers recolour and recompute. Those writes are ours and are not sent back.
// - sheet to file: a typed score, a pick, a reset, a tick, a weight, a level or a percentage
//   changes the sheet's fields, each write running its handlers inside it. The pane only notes
//   that something changed; at the end of the event-loop turn it compares the sheet's inputs
//   with the file and applies the difference as one step, so a reset that writes six fields
//   is one undo step. A single field typed into key by key merges into one step per visit.

#include "classbook/classfile.h"
#include "tallyfen/edits.h"

#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <vector>

class QScrollArea;
class QUndoStack;

namespace runtime {
class TextField;
}

namespace scorvane {
class Form1;
}
namespace quillmark {
class Form1;
}

namespace tallyfen {

// A one-line label whose text never widens what holds it: cut with "…" to the width it is
// given, the whole text in its tooltip and accessible description.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    void setFullText(const QString &text);
    QString fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QString m_full;
};

class SheetPane : public QWidget
{
    Q_OBJECT

public:
    SheetPane(classbook::ClassFile &file, QUndoStack &stack, QWidget *parent = nullptr);

    // 0 shows no student: the sheet is disabled.
    void showStudent(classbook::StudentId id);
    classbook::StudentId student() const { return m_student; }

    scorvane::Form1 *weighted() const { return m_weighted; }
    quillmark::Form1 *quick() const { return m_quick; }
    QWidget *sheet() const;
    const ElidedLabel &caption() const { return *m_caption; }

    // Puts the focus on the sheet's first score; false when no student is shown.
    bool focusFirstField();
    QScrollArea *scrollArea() const { return m_scroll; }
    // The sheet's results, shown and never typed into here.
    std::vector<runtime::TextField *> computedFields() const;

    // Writes what the sheet holds to the file now rather than at the end of the turn.
    void flush();

signals:
    void editFailed(const QString &message);

private:
    void connectSheet();
    void sheetChanged();
    void fileChanged(const classbook::ChangeSet &changes);
    void refresh();

    classbook::ClassFile &m_file;
    QUndoStack &m_stack;
    scorvane::Form1 *m_weighted = nullptr;
    quillmark::Form1 *m_quick = nullptr;
    ElidedLabel *m_caption = nullptr;
    QScrollArea *m_scroll = nullptr;
    QTimer m_pending;
    classbook::StudentId m_student = 0;
    bool m_showing = false; // our own writes into the sheet
    TypingSession m_session{TypingSession::Source::Sheet};
};

} // namespace tallyfen
