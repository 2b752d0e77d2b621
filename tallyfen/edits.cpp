// SPDX-License-Identifier: MIT
#include "tallyfen/edits.h"

#include "classbook/messages.h"

#include <QUndoCommand>
#include <QUndoStack>
#include <algorithm>
#include <map>
#include <optional>

namespace tallyfen {

using classbook::Batch;
using classbook::ChangeSet;
using classbook::ClassFile;
using classbook::ClassStore;
using classbook::StudentId;

namespace {

enum CommandId { TypingId = 1 };

// Counts the undos and redos the file refused, so that Undo() and Redo() can tell whether the
// step they ran failed without touching a command the stack may have deleted since.
int g_refusals = 0;

// While ForgetCells pushes the steps it keeps, none merges with the one before it.
bool g_rebuilding = false;

// Each stack's write runner, while the stack lives.
std::map<const QUndoStack *, WriteRunner> &Runners()
{
    static std::map<const QUndoStack *, WriteRunner> runners;
    return runners;
}

// Runs write through the stack's runner, if it has one.
bool RunWrite(const QUndoStack &stack, WriteKind kind, const QString &step,
              const std::function<bool()> &write)
{
    const auto it = Runners().find(&stack);
    return it == Runners().end() ? write() : it->second(kind, step, write);
}

// A batch without the marks and cells named in cells.
Batch Without(Batch batch, const ChangeSet &cells)
{
    std::erase_if(batch.marks, [&](const Batch::MarkEdit &m) {
        return std::any_of(cells.marksChanged.begin(), cells.marksChanged.end(),
                           [&](const ChangeSet::MarkChange &c) {
                               return c.subject == m.subject && c.student == m.student &&
                                      c.item == m.item;
                           });
    });
    std::erase_if(batch.cells, [&](const Batch::CellEdit &e) {
        return std::find(cells.changed.begin(), cells.changed.end(),
                         std::pair(e.student, e.column)) != cells.changed.end();
    });
    return batch;
}

// What a typing step changes: one cell of one student, or one setting (student 0).
struct TypingKey
{
    StudentId student = 0;
    int column = 0;
    TypingSession session;

    friend bool operator==(const TypingKey &, const TypingKey &) = default;
};

Batch TypingBatch(const TypingKey &key, const QString &text)
{
    Batch b;
    if (key.student == 0)
        b.settings.push_back({key.column, text});
    else
        b.cells.push_back({key.student, key.column, text});
    return b;
}

// A typing step's cells, by (student, column), with their texts: the later keystroke's
// cells over the earlier's.
Batch MergedTyping(const Batch &earlier, const Batch &later)
{
    Batch b = later;
    for (const Batch::CellEdit &e : earlier.cells)
        if (std::none_of(b.cells.begin(), b.cells.end(), [&](const Batch::CellEdit &l) {
                return l.student == e.student && l.column == e.column;
            }))
            b.cells.push_back(e);
    return b;
}

// Whether applying forward changes nothing inverse would not undo to the same texts.
bool SameTexts(const Batch &forward, const Batch &inverse)
{
    if (!forward.settings.empty() || !inverse.settings.empty())
        return forward.settings == inverse.settings;
    if (forward.cells.size() != inverse.cells.size())
        return false;
    return std::all_of(forward.cells.begin(), forward.cells.end(), [&](const Batch::CellEdit &f) {
        return std::any_of(
            inverse.cells.begin(), inverse.cells.end(), [&](const Batch::CellEdit &i) {
                return i.student == f.student && i.column == f.column && i.text == f.text;
            });
    });
}

// One applied batch. Created after the file holds it, so the first redo(), which push()
// runs, does nothing; from then on undo and redo are the same call on the two batches.
class BatchCommand : public QUndoCommand
{
public:
    BatchCommand(const QUndoStack &stack, ClassStore &file, Batch forward, Batch inverse,
                 const QString &text, ReportError report, std::optional<TypingKey> typing)
        : m_stack(stack), m_file(file), m_forward(std::move(forward)),
          m_inverse(std::move(inverse)), m_report(std::move(report)), m_typing(typing)
    {
        setText(text);
    }

    void undo() override
    {
        if (m_skip) {
            m_skip = false;
            return;
        }
        Swap(WriteKind::Undo, m_inverse, m_forward);
    }

    void redo() override
    {
        if (m_fresh || m_skip) {
            m_fresh = false;
            m_skip = false;
            return;
        }
        Swap(WriteKind::Redo, m_forward, m_inverse);
    }

    // The stack's next call on this step only moves its index: the file already holds what
    // that call would apply (a refused undo or redo is taken back this way).
    void skipNext() { m_skip = true; }

    // What ForgetCells keeps of the step: its batches without the cells.
    struct Kept
    {
        Batch forward, inverse;
        QString text;
        ReportError report;
        std::optional<TypingKey> typing;
    };
    Kept without(const ChangeSet &cells) const
    {
        return {Without(m_forward, cells), Without(m_inverse, cells), text(), m_report, m_typing};
    }
    BatchCommand(const QUndoStack &stack, ClassStore &file, Kept kept)
        : BatchCommand(stack, file, std::move(kept.forward), std::move(kept.inverse), kept.text,
                       std::move(kept.report), kept.typing)
    {
    }
    ClassStore &file() const { return m_file; }

    int id() const override { return m_typing && !g_rebuilding ? TypingId : -1; }
    bool isTyping(const TypingKey &key) const { return m_typing && *m_typing == key; }

    bool mergeWith(const QUndoCommand *other) override
    {
        const auto *next = static_cast<const BatchCommand *>(other);
        if (!m_typing || !next->m_typing || !(*m_typing == *next->m_typing))
            return false;
        m_forward = MergedTyping(m_forward, next->m_forward);
        // The inverse undoes the whole run: the first step's, with what later ones added.
        m_inverse = MergedTyping(next->m_inverse, m_inverse);
        // Typed back to the text the run began with: nothing is left to undo.
        setObsolete(SameTexts(m_forward, m_inverse));
        return true;
    }

private:
    // Applies one batch and keeps what the file hands back as the other.
    void Swap(WriteKind kind, const Batch &apply, Batch &other)
    {
        Batch back;
        QString error;
        if (RunWrite(m_stack, kind, text(), [&] { return m_file.apply(apply, &back, &error); })) {
            other = std::move(back);
            return;
        }
        ++g_refusals;
        if (m_report)
            m_report(error);
    }

    const QUndoStack &m_stack;
    ClassStore &m_file;
    Batch m_forward;
    Batch m_inverse;
    ReportError m_report;
    std::optional<TypingKey> m_typing;
    bool m_fresh = true;
    bool m_skip = false;
};

// Runs one undo (forward false) or redo and takes it back when the file refused it.
bool Step(QUndoStack &stack, bool forward)
{
    if (!(forward ? stack.canRedo() : stack.canUndo()))
        return false;
    auto *command = dynamic_cast<BatchCommand *>(
        const_cast<QUndoCommand *>(stack.command(stack.index() - (forward ? 0 : 1))));
    const int refusals = g_refusals;
    forward ? stack.redo() : stack.undo();
    if (g_refusals == refusals || !command)
        return true;
    command->skipNext();
    forward ? stack.undo() : stack.redo();
    return false;
}

bool Push(QUndoStack &stack, ClassStore &file, const Batch &batch, const QString &text,
          const ReportError &report, std::optional<TypingKey> typing, QString *error)
{
    if (batch.empty())
        return true;
    Batch inverse;
    if (!RunWrite(stack, WriteKind::Do, text, [&] { return file.apply(batch, &inverse, error); }))
        return false;
    stack.push(new BatchCommand(stack, file, batch, std::move(inverse), text, report, typing));
    return true;
}

} // namespace

void SetWriteRunner(QUndoStack &stack, WriteRunner runner)
{
    const QUndoStack *key = &stack;
    if (!runner) {
        Runners().erase(key);
        return;
    }
    if (!Runners().count(key))
        QObject::connect(&stack, &QObject::destroyed, &stack, [key] { Runners().erase(key); });
    Runners()[key] = std::move(runner);
}

bool Undo(QUndoStack &stack)
{
    return Step(stack, false);
}

bool Redo(QUndoStack &stack)
{
    return Step(stack, true);
}

void ForgetCells(QUndoStack &stack, const ChangeSet &cells)
{
    if (cells.marksChanged.empty() && cells.changed.empty())
        return;
    // QUndoStack removes no step from its middle: the steps kept are pushed again, already
    // applied (a fresh step's first redo does nothing), then the stack steps back over those
    // that were undone without applying them.
    struct Entry
    {
        ClassStore *file;
        BatchCommand::Kept kept;
        bool undone;
    };
    std::vector<Entry> entries;
    int below = 0; // steps kept that stay applied
    for (int i = 0; i < stack.count(); ++i) {
        const auto *command = dynamic_cast<const BatchCommand *>(stack.command(i));
        if (!command)
            continue;
        BatchCommand::Kept kept = command->without(cells);
        if (kept.forward.empty() && kept.inverse.empty())
            continue;
        const bool undone = i >= stack.index();
        below += undone ? 0 : 1;
        entries.push_back({&command->file(), std::move(kept), undone});
    }
    stack.clear();
    g_rebuilding = true;
    std::vector<BatchCommand *> pushed;
    for (Entry &e : entries) {
        auto *command = new BatchCommand(stack, *e.file, std::move(e.kept));
        pushed.push_back(command);
        stack.push(command);
    }
    g_rebuilding = false;
    for (size_t i = size_t(below); i < pushed.size(); ++i)
        pushed[i]->skipNext();
    stack.setIndex(below);
}

bool RevertTyping(QUndoStack &stack, StudentId student, int column, const TypingSession &session)
{
    if (!stack.canUndo())
        return false;
    auto *command =
        dynamic_cast<BatchCommand *>(const_cast<QUndoCommand *>(stack.command(stack.index() - 1)));
    if (!command || !command->isTyping({student, column, session}))
        return false;
    if (!Undo(stack))
        return false;
    // Undone, the run waits as the next redo; obsolete there, the stack's redo deletes it
    // without running it.
    command->setObsolete(true);
    stack.redo();
    return true;
}

bool PushBatch(QUndoStack &stack, ClassStore &file, const Batch &batch, const QString &text,
               const ReportError &report, QString *error)
{
    return Push(stack, file, batch, text, report, std::nullopt, error);
}

bool PushTyping(QUndoStack &stack, ClassStore &file, StudentId student, int column,
                const QString &text, const TypingSession &session, const QString &name,
                const ReportError &report, QString *error, const std::vector<Batch::CellEdit> &also)
{
    const TypingKey key{student, column, session};
    QString before;
    if (student == 0) {
        if (column < 0 || column >= int(file.settings().size())) {
            *error = classbook::translate("tallyfen", "there is no setting %1").arg(column);
            return false;
        }
        before = file.settings()[column];
    } else if (const classbook::Student *s = file.student(student)) {
        before = classbook::CellText(*s, column);
    } else {
        *error =
            classbook::translate("tallyfen", "student id %1 is not in this class").arg(student);
        return false;
    }
    // The file checks the column itself; an unchanged text is no step.
    if (before == text && column >= 0)
        return true;
    Batch batch = TypingBatch(key, text);
    batch.cells.insert(batch.cells.end(), also.begin(), also.end());
    return Push(stack, file, batch, name, report, key, error);
}

} // namespace tallyfen
