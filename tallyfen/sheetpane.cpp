// SPDX-License-Identifier: MIT
#include "tallyfen/sheetpane.h"

#include "classbook/layout.h"
#include "classbook/sheetwindows.h"
#include "quillmark/design.h"
#include "quillmark/form1.h"
#include "runtime/notation.h"
#include "scorvane/design.h"
#include "scorvane/form1.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

namespace tallyfen {

using namespace classbook;

// Keeps one student's record and a live form in step. Signals from the form's inputs only start a
// zero-interval timer; when it fires, flush reads the inputs, compares them with the file and
// pushes the differences onto the undo stack. Changes of the file come back through fileChanged to
// refresh, which rewrites the form with m_showing raised so that its own writes do not count as
// edits. m_student decides whose record is compared, so flush has to run before it changes. The
// label on top cuts the caption to the width it has.
ElidedLabel::ElidedLabel(QWidget *parent) : QLabel(parent)
{
    // Ignored makes the layout disregard the hinted width, so a long caption cannot push the pane
    // wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // A name containing something like <b> is shown as typed instead of being read as markup.
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::setFullText(const QString &text)
{
    // An empty text goes on even when m_full is already empty, so the first call on a new label
    // still sets tooltip and description.
    if (text == m_full && !text.isEmpty())
        return;
    m_full = text;
    setToolTip(text);
    setAccessibleDescription(text);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const
{
    return {0, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide()
{
    // Cuts from m_full rather than from the text on show, so a label that grows again gets back
    // the letters it lost.
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, width()));
    // Setting a QLabel's text asks for a new layout, which can resize the label and lead back
    // here; an unchanged text ends that circle.
    if (text() != shown)
        setText(shown);
}

SheetPane::SheetPane(ClassFile &file, QUndoStack &stack, QWidget *parent)
    : QWidget(parent), m_file(file), m_stack(stack)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    m_caption = new ElidedLabel(this);
    m_caption->setAccessibleName(Q(design::SheetDockTitle));
    layout->addWidget(m_caption);
    m_scroll = new QScrollArea(this);
    m_scroll->setAccessibleName(Q(design::SheetDockTitle));
    m_scroll->setWidgetResizable(false);
    layout->addWidget(m_scroll, 1);

    if (file.info().sheet == SheetKind::Weighted) {
        // Exactly one of m_weighted and m_quick is set, and the other stays null for the pane's
        // lifetime; the other methods choose their branch by that. The scroll area takes ownership
        // of the form.
        m_weighted = new scorvane::Form1;
        m_scroll->setWidget(m_weighted);
    } else {
        m_quick = new quillmark::Form1;
        // The sheet's own close button ends its program; here the class book stays open.
        m_quick->Command2->hide();
        m_scroll->setWidget(m_quick);
    }
    // The sheet keeps its own size; where the window has less room, the dock scrolls.
    m_scroll->setMinimumWidth(std::min(sheet()->width(), design::SheetMinWidth) + 4);
    m_scroll->setMinimumHeight(std::min(sheet()->height(), design::SheetMinHeight) + 4);

    // The computed fields take no typing here: what they show is the file's result, and a
    // screen reader is told they are read-only.
    for (runtime::TextField *computed : computedFields())
        computed->setReadOnly(true);

    // Fires once when control is back in the event loop. Starting it again while it waits only
    // restarts it, so many writes inside one handler end in one flush.
    m_pending.setSingleShot(true);
    m_pending.setInterval(0);
    connect(&m_pending, &QTimer::timeout, this, &SheetPane::flush);
    connectSheet();
    connect(&file, &ClassFile::Changed, this, &SheetPane::fileChanged);
    // A visit to another field of the sheet starts a new typing run.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // The new focus is null when the application loses it, and that does not end a run. The
        // flush comes first so that text still waiting is pushed under the visit in which it was
        // typed.
        if (now && sheet()->isAncestorOf(now)) {
            flush();
            m_session.next();
        }
    });
    showStudent(0);
}

QWidget *SheetPane::sheet() const
{
    return m_weighted ? static_cast<QWidget *>(m_weighted) : static_cast<QWidget *>(m_quick);
}

std::vector<runtime::TextField *> SheetPane::computedFields() const
{
    if (m_quick)
        return {m_quick->Text8};
    // Besides the whole of Text4, two boxes of the Text1 array hold results here, so that array
    // mixes inputs and outputs.
    std::vector<runtime::TextField *> fields(m_weighted->Text4.begin(), m_weighted->Text4.end());
    fields.push_back(m_weighted->Text1[6]);
    fields.push_back(m_weighted->Text1[7]);
    return fields;
}

bool SheetPane::focusFirstField()
{
    QWidget *first = nullptr;
    if (m_weighted)
        first = m_weighted->Text1[0];
    else
        first = m_quick->Text1;
    // Visibility is asked relative to the pane, so this also works before the window itself is on
    // screen. With no student, showStudent has disabled the form and with it this field.
    if (!first->isEnabled() || !first->isVisibleTo(this))
        return false;
    first->setFocus(Qt::ShortcutFocusReason);
    m_scroll->ensureWidgetVisible(first);
    return true;
}

void SheetPane::connectSheet()
{
    const auto note = [this] { sheetChanged(); };
    // The inputs connected here are the ones flush reads. An input left out would still be
    // compared by a later flush but would not start one itself.
    if (m_weighted) {
        for (int r = 0; r < scorvane::ScoreRows; ++r) {
            connect(m_weighted->Text1[r], &runtime::TextField::Change, this, note);
            connect(m_weighted->Text3[r], &runtime::TextField::Change, this, note);
        }
        for (runtime::TextField *level : m_weighted->Text2)
            connect(level, &runtime::TextField::Change, this, note);
        return;
    }
    for (runtime::TextField *f : {m_quick->Text1, m_quick->Text2})
        connect(f, &runtime::TextField::Change, this, note);
    for (runtime::TextField *f : m_quick->Text3)
        connect(f, &runtime::TextField::Change, this, note);
    for (runtime::CheckBox *c : m_quick->Check1)
        connect(c, &QCheckBox::toggled, this, note);
    for (runtime::ComboBox *c : {m_quick->Combo1, m_quick->Combo2, m_quick->Combo3})
        connect(c, &QComboBox::editTextChanged, this, note);
}

void SheetPane::sheetChanged()
{
    // With no student there is no record to compare with, and refresh's own writes already match
    // the file.
    if (m_showing || m_student == 0)
        return;
    m_pending.start();
}

void SheetPane::showStudent(StudentId id)
{
    // Must come while m_student still names the previous student; later, text typed for that one
    // would be compared with the new student's record and stored there.
    flush();
    if (id != m_student)
        m_session.next();
    // An id the file does not know is treated as 0, so m_student names a student who exists at
    // this moment.
    m_student = m_file.student(id) ? id : 0;
    sheet()->setEnabled(m_student != 0);
    if (m_weighted) {
        // A pick belongs to the student it was made for.
        for (int r = 0; r < scorvane::ScoreRows; ++r)
            for (runtime::OptionButton *b : m_weighted->Options[r]) {
                b->SetValue(false);
                b->SetBackColor(m_weighted->Text3[r]->BackColor());
            }
    }
    refresh();
}

void SheetPane::refresh()
{
    const Student *s = m_file.student(m_student);
    if (!s) {
        m_caption->setFullText(Q(design::SheetNone));
        return;
    }
    // Number and name go in through one arg call, so a number that happens to contain "%3" is not
    // filled in with the name.
    m_caption->setFullText(QStringLiteral("%1 %2 %3").arg(s->seat).arg(s->number, s->name));
    // The form's signals arrive while ShowInWindow is still running, so the flag has to cover the
    // whole call.
    m_showing = true;
    if (m_weighted)
        ShowInWindow(*m_weighted, m_file.settings(), *s);
    else
        ShowInWindow(*m_quick, m_file.settings(), *s);
    m_showing = false;
}

void SheetPane::fileChanged(const ChangeSet &changes)
{
    // The student has left the file. The flush inside showStudent then finds no record and pushes
    // nothing.
    if (m_student != 0 && !m_file.student(m_student)) {
        showStudent(0);
        return;
    }
    // Settings are shared by the class, so a change of them concerns whichever student is shown.
    bool mine = changes.settingsChanged;
    for (const auto &[id, column] : changes.changed)
        mine = mine || id == m_student;
    if (mine && !m_showing)
        refresh();
}

void SheetPane::flush()
{
    // A direct call does the waiting timer's work, so the timer need not fire as well.
    m_pending.stop();
    const Student *s = m_file.student(m_student);
    if (!s)
        return;
    // The sheet's inputs, in the file's order of fields, ticks and settings.
    std::vector<QString> fields;
    std::vector<bool> ticks;
    std::vector<QString> settings;
    if (m_weighted) {
        for (int r = 0; r < scorvane::ScoreRows; ++r)
            fields.push_back(m_weighted->Text1[r]->Text());
        // A setting's index is its place in this list: the Text3 rows come first, so the first
        // Text2 box has index ScoreRows. The quick form's fields count alike: Text1 is 0, Text2 is
        // 1 and Text3 starts at 2.
        for (int r = 0; r < scorvane::ScoreRows; ++r)
            settings.push_back(m_weighted->Text3[r]->Text());
        for (runtime::TextField *level : m_weighted->Text2)
            settings.push_back(level->Text());
    } else {
        fields.push_back(m_quick->Text1->Text());
        fields.push_back(m_quick->Text2->Text());
        for (runtime::TextField *f : m_quick->Text3)
            fields.push_back(f->Text());
        for (runtime::CheckBox *c : m_quick->Check1)
            ticks.push_back(c->Value() == 1);
        for (runtime::ComboBox *c : {m_quick->Combo1, m_quick->Combo2, m_quick->Combo3})
            settings.push_back(c->Text());
    }

    Batch batch;
    const SheetShape shape = m_file.shape();
    // The shape sets the loop limits, so each list above must hold at least that many entries; the
    // weighted form fills no ticks and relies on a shape without them.
    for (int f = 0; f < shape.fields; ++f)
        if (fields[f] != s->fields[f])
            batch.cells.push_back({s->id, FieldColumn(f), fields[f]});
    for (int t = 0; t < shape.ticks; ++t)
        if (ticks[t] != s->ticks[t])
            batch.cells.push_back({s->id, TickColumn(shape, t),
                                   ticks[t] ? QStringLiteral("1") : QStringLiteral("0")});
    for (int k = 0; k < shape.settings; ++k)
        if (settings[k] != m_file.settings()[k])
            batch.settings.push_back({k, settings[k]});
    // Nothing differs, so no undo step is made; this also ends a flush that follows a mere rewrite
    // of the same texts.
    if (batch.empty())
        return;

    const auto reporter = [this](const QString &m) { emit editFailed(m); };
    QString error;
    bool ok;
    // Only a lone text field or a lone setting can merge with earlier typing. One changed score
    // goes to PushTyping; one tick, or a score together with a weight, goes to PushBatch.
    const bool oneCell = batch.cells.size() == 1 && batch.settings.empty() &&
                         batch.cells.front().column < TickColumn(shape, 0);
    const bool oneSetting = batch.cells.empty() && batch.settings.size() == 1;
    if (oneCell) {
        const auto &c = batch.cells.front();
        const QString header = ColumnsOf(m_file.info().sheet)[c.column].header;
        ok = PushTyping(m_stack, m_file, c.student, c.column, c.text, m_session,
                        Q(design::StepTyping).arg(s->name, header), reporter, &error);
    } else if (oneSetting) {
        const auto &[k, text] = batch.settings.front();
        // A setting belongs to no student, so 0 is passed, and its index stands where a cell
        // passes its column.
        ok = PushTyping(m_stack, m_file, 0, k, text, m_session, Q(design::StepSetting), reporter,
                        &error);
    } else {
        ok = PushBatch(m_stack, m_file, batch, Q(design::StepSheet).arg(s->name), reporter, &error);
    }
    if (!ok) {
        emit editFailed(error);
        // Without this the refused text would stay in the form, differ again at the next flush and
        // be refused again.
        refresh(); // the sheet shows what the file holds
    }
}

} // namespace tallyfen
