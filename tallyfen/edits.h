// SPDX-License-Identifier: MIT
#pragma once

// Every change the window makes to a class goes through these calls, each one undo step on
// the class's own stack. A step holds the batch that was applied and the batch the file handed
// back to undo it: plain student ids and texts, never rows, so sorting and filtering cannot
// send an undo to the wrong student. The file is written before the step is pushed; a batch
// the file refuses pushes nothing and returns the file's reason.
//
// Typing streams in one keystroke at a time. Each keystroke is applied at once (so the file
// and the results are always current), and the steps of one typing run (the same student's
// same cell, or the same setting, within one editing session) merge into one; a run that ends
// where it began leaves no step at all.

#include "classbook/classfile.h"

#include <QString>
#include <functional>
#include <vector>

class QUndoStack;

namespace tallyfen {

// Which typing run a keystroke belongs to: steps merge only within one. The roster and the
// sheet pane each hold one and call next() when a run of theirs begins (an editor opens, a
// field or a student is visited); a run of one never merges with a run of the other, whatever
// their counts.
class TypingSession
{
public:
    enum class Source { Roster, Sheet };

    explicit TypingSession(Source source) : m_source(source) {}
    void next() { ++m_run; }

    friend bool operator==(const TypingSession &, const TypingSession &) = default;

private:
    Source m_source;
    int m_run = 0;
};

// Where an undo or redo that the file refuses (a full disk, a file gone) is reported.
using ReportError = std::function<void(const QString &message)>;

// How the window runs a write of the file for a step: kind says which, step is the step's
// name, write applies it and says whether it was written. The window's own (longrun.h's
// ProgressRunner) shows the progress of a long one and may cancel it: the runner then gives
// false and the step is not pushed, or stays where it was on the stack.
enum class WriteKind { Do, Undo, Redo };
using WriteRunner =
    std::function<bool(WriteKind kind, const QString &step, const std::function<bool()> &write)>;

// Every write of the steps on stack (pushed, undone, redone) goes through runner from now on;
// without one (an empty runner takes it away) a write just runs.
void SetWriteRunner(QUndoStack &stack, WriteRunner runner);

// Undoes or redoes one step. A step the file refuses (a full disk, a read-only file, a file
// gone) is reported through the step's ReportError and leaves the stack where it was, so the
// stack never shows a state the file lacks; false then. Call these, not QUndoStack's own.
bool Undo(QUndoStack &stack);
bool Redo(QUndoStack &stack);

// Takes back the typing run of (student, column) in session when it is the last step: the file
// goes back to what the cell held before the run, and the step is gone, so no redo brings the
// run back (Escape in a cell being typed). False, changing nothing, when the last step is not
// that run or the file refuses.
bool RevertTyping(QUndoStack &stack, classbook::StudentId student, int column,
                  const TypingSession &session);

// Takes cells out of every step, for cells whose text the store took back from under the
// steps (typing kept while the school's server was away, which it then refused): each step
// keeps its other edits, a step left with none goes, and the stack keeps its place among the
// steps that are left. Undo and redo then never touch those cells, so they keep the store's
// text, and every other cell still undoes and redoes to exactly the texts its steps hold.
void ForgetCells(QUndoStack &stack, const classbook::ChangeSet &cells);

// Applies the batch and pushes it as one step named text. An empty batch pushes nothing and
// succeeds.
bool PushBatch(QUndoStack &stack, classbook::ClassStore &file, const classbook::Batch &batch,
               const QString &text, const ReportError &report, QString *error);

// One keystroke's text for a student's cell (a file column) or, with student 0, for the
// setting with that index, in the given typing run: steps merge only within one. name is the
// step's name in the undo menu. also: cells the keystroke changes with it (a quick sheet's
// tick), in the same step; a merged run keeps them.
bool PushTyping(QUndoStack &stack, classbook::ClassStore &file, classbook::StudentId student,
                int column, const QString &text, const TypingSession &session, const QString &name,
                const ReportError &report, QString *error,
                const std::vector<classbook::Batch::CellEdit> &also = {});

} // namespace tallyfen
