// SPDX-License-Identifier: MIT
// A randomized soak of both windows. Seeded sequences of what a teacher does are sent as real
// mouse and keyboard input to the real widgets; after every step the whole visible state is
// compared with the reference models of soak_model.h. A window lives for a few hundred steps,
// then a fresh one opens.
//
// SOAK_SEED sets the seed (decimal or 0x hex). SOAK_STEPS sets the length of a run: a plain
// number is the step count of each sheet, a number followed by "x" multiplies the default
// counts (SOAK_STEPS=10x).

#include "quillmark/form1.h"
#include "scorvane/form1.h"
#include "tests/sheet.h"
#include "tests/soak_model.h"
#include "tests/splitmix.h"

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

using soak::QuickModel;
using soak::WeightedModel;
using testing::Hex;

namespace {

// Steps 0, 300, 600 and so on each open a fresh window, so a failure report holds at most 300
// logged steps, and a difference found late in a run does not depend on input sent to earlier
// windows.
constexpr int StepsPerWindow = 300;
// One 30,000-digit paste every this many steps.
constexpr int HugePasteEvery = 1500;

// The defaults hold for whichever variable is unset or blank. A non-empty error makes both tests
// stop before a window opens, so the counts do not matter once it is set.
struct Settings
{
    quint64 seed = 0x5EED2024;
    int weightedSteps = 3000;
    int quickSteps = 1500;
    QString error;
};

// Reads both variables afresh for each test. "10x" turns the defaults into 30000 and 15000 steps,
// while "500" gives both sheets 500. A count of 0 or below leaves the step loops without a single
// pass.
Settings ReadSettings()
{
    Settings s;
    bool ok = true;
    const QString seed = qEnvironmentVariable("SOAK_SEED").trimmed();
    if (!seed.isEmpty()) {
        // Base 0 lets the prefix choose the base, so "0x10" is 16 and "16" is 16 too. A leading 0
        // alone means octal, so "010" is 8.
        s.seed = seed.toULongLong(&ok, 0);
        if (!ok)
            s.error = QStringLiteral("SOAK_SEED is not a number: %1").arg(seed);
    }
    const QString steps = qEnvironmentVariable("SOAK_STEPS").trimmed();
    if (!steps.isEmpty()) {
        if (steps.endsWith(QLatin1Char('x'))) {
            // Only the last character is cut, so "10x" leaves "10". A failed conversion yields 0
            // and clears ok, which the check after both branches turns into an error.
            const int times = steps.chopped(1).toInt(&ok);
            s.weightedSteps *= times;
            s.quickSteps *= times;
        } else {
            s.weightedSteps = s.quickSteps = steps.toInt(&ok);
        }
        if (!ok)
            s.error = QStringLiteral("SOAK_STEPS is neither a count nor a multiple: %1").arg(steps);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Texts a teacher might type.

const QStringList Junk{
    "",           "abc",          "-",    ".",        "1e",    "+5",     "0x10",   "８５",
    "\U0001F600", "85\U0001F600", "\t9",  "\u200F85", "1e400", "-1e400", "1e-400", "nan",
    "inf",        "百分比",       "--5",  "5-",       "1,5",   " ",      "e5",     "-.5",
    ".5",         "00085",        "1E3%", "9 9",
};

const QStringList Exponents{"1e3", "8.5E1", "2e-2", "1E+2", "9e0", "7.5e1", "1e15", "1e-5", "-1e2"};

// Leading zeros are possible, so callers that need a number of a fixed magnitude put a digit from
// 1 to 9 in front. Each digit takes one draw from the generator.
QString Digits(Rng &rng, int count)
{
    QString s;
    s.reserve(count);
    for (int i = 0; i < count; ++i)
        s += QChar(u'0' + rng.Below(10));
    return s;
}

// The length counts digits only: a minus sign or a point adds one character and "0." adds two. The
// default case starts with a digit from 1 to 9, so its value really has that many digits.
QString LongNumber(Rng &rng, int minLength, int maxLength)
{
    const int length = rng.Between(minLength, maxLength);
    switch (rng.Below(4)) {
    case 0:
        return QStringLiteral("-") + Digits(rng, length);
    case 1:
        return QStringLiteral("0.") + Digits(rng, length);
    case 2: {
        QString s = Digits(rng, length);
        // The position runs from 0 to length - 1, so the point may come first, as in ".123", but
        // not last.
        s.insert(rng.Below(length), QLatin1Char('.'));
        return s;
    }
    default:
        return QString(QChar(u'1' + rng.Below(9))) + Digits(rng, length - 1);
    }
}

// Three rolls in ten give a plain whole number from 0 to 100; the rest spread over fractions,
// percent signs, negatives, exponents, stray spaces and fixed values. The whole part and the
// fraction are drawn apart, so 100 with "25" gives "100.25", just above 100.
QString Score(Rng &rng)
{
    switch (rng.Below(10)) {
    case 0:
    case 1:
    case 2:
        return QString::number(rng.Below(101));
    case 3:
        return QStringLiteral("%1.%2").arg(rng.Below(101)).arg(Digits(rng, rng.Between(1, 6)));
    case 4:
        return QStringLiteral("%1%").arg(rng.Below(101));
    case 5:
        return QStringLiteral("-%1").arg(rng.Between(1, 100));
    case 6:
        return rng.One(Exponents);
    case 7:
        return rng.Percent(50) ? QStringLiteral(" %1").arg(rng.Below(101))
                               : QStringLiteral("%1 ").arg(rng.Below(101));
    case 8:
        return rng.One(
            QStringList{"90", "88", "85", "82", "80", "75", "70", "60", "50", "40", "0"});
    default:
        return rng.One(QStringList{"0.05", "99.99", "100", "1000000000000000", "123456789012345678",
                                   "0.1", "0.3", "66.7", "77.7", "12.345", "33.333333333333333"});
    }
}

// Half of the levels are fixed texts, many of them in pairs around a round number, such as "90"
// and "89.9" or "60" and "59.99", so that scores drawn elsewhere can land on either side of a
// limit. The other half are any score text.
QString Level(Rng &rng)
{
    if (rng.Percent(50))
        return rng.One(QStringList{"90", "89.9", "80", "79.99", "70", "69.5", "60", "59.99", "100",
                                   "0", "150%", "-5", "83.5", "86"});
    return Score(rng);
}

// Sixty in a hundred come from the fixed list, which mixes usable percentages with an empty text,
// a word, negative values and a number too large for a double.
QString Weight(Rng &rng)
{
    if (rng.Percent(60))
        return rng.One(QStringList{"10%",  "20%",   "0",    "0%",    "",   "abc",  "-10",
                                   "2.5%", "30",    "100%", "25%",   "5",  "-0",   "1e400",
                                   "20 %", "33.3%", "7%",   "12.5%", "3%", "0.1%", "15%"});
    return Score(rng);
}

// A little over half are entries of the model's own percentage list; the others mix near misses
// such as "25" without its sign and "10%%" with texts that are no percentage at all.
QString Percentage(Rng &rng)
{
    if (rng.Percent(55))
        return rng.One(QuickModel::Percentages);
    return rng.One(QStringList{"25%", "25", "5", "0", "", "abc", "-10%", "百分比", "1e400", "100",
                               "10%%", "33.3%", "\t40%", "1e-400"});
}

// ---------------------------------------------------------------------------------------------
// Reporting.

QString Escaped(const QString &text)
{
    QString out;
    for (QChar c : text) {
        if (c.isPrint() && c != u'\\' && c != u'"')
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

// A text as a step or a difference shows it: quoted, long ones cut.
QString Shown(const QString &text)
{
    // The cut is made before escaping, so an escape sequence is not split. A 30,000-digit text
    // shows as its first 12 digits followed by "(30000 chars)".
    if (text.size() > 40)
        return QStringLiteral("\"%1...\" (%2 chars)").arg(Escaped(text.left(12))).arg(text.size());
    return QLatin1Char('"') + Escaped(text) + QLatin1Char('"');
}

QString Bool(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// One thing a teacher sees: its name, a pattern with up to two indices, and its value.
struct Entry
{
    // Only the pointer is kept, so it must outlive the entry; the callers pass string literals.
    // The pattern is filled in by Name() when a difference is reported, which spares formatting
    // hundreds of names at every step.
    const char *name;
    int first;
    int second;
    QString value;

    // Each arg() call fills the lowest numbered marker still left, so the order of the two calls
    // matters: "Option%1(%2).Value" with 3 and 4 becomes "Option3(4).Value".
    QString Name() const
    {
        QString n = QString::fromLatin1(name);
        if (first >= 0)
            n = n.arg(first);
        if (second >= 0)
            n = n.arg(second);
        return n;
    }
};

// Everything a teacher sees, in a fixed order.
class State
{
public:
    // An index of -1 marks a marker that the pattern does not have, which is why Name() skips
    // negative values.
    void Add(const char *name, QString value) { Add(name, -1, -1, std::move(value)); }
    void Add(const char *name, int first, QString value) { Add(name, first, -1, std::move(value)); }
    void Add(const char *name, int first, int second, QString value)
    {
        m_entries.push_back({name, first, second, std::move(value)});
    }
    const std::vector<Entry> &Entries() const { return m_entries; }

private:
    std::vector<Entry> m_entries;
};

// Empty when both states agree, else the first difference.
QString FirstDifference(const State &expected, const State &actual)
{
    const std::vector<Entry> &e = expected.Entries();
    const std::vector<Entry> &a = actual.Entries();
    if (e.size() != a.size())
        return QStringLiteral("the states have %1 and %2 entries").arg(e.size()).arg(a.size());
    for (std::size_t i = 0; i < e.size(); ++i) {
        const QString &x = e[i].value;
        const QString &y = a[i].value;
        if (x == y)
            continue;
        if (x.size() <= 40 && y.size() <= 40)
            return QStringLiteral("%1: expected %2, actual %3")
                .arg(e[i].Name(), Shown(x), Shown(y));
        // Long texts: where they part, with a little of each around it.
        qsizetype at = 0;
        // When one text is the beginning of the other, the scan stops at the end of the shorter
        // one, and that length is the reported position.
        while (at < x.size() && at < y.size() && x[at] == y[at])
            ++at;
        // If the texts part at 100, characters 92 to 115 of each are shown; if they part at 3, the
        // excerpt starts at 0. At 24 characters an excerpt stays below the limit of Shown, so it
        // is printed whole.
        const qsizetype from = std::max<qsizetype>(0, at - 8);
        return QStringLiteral("%1: the texts (%2 and %3 chars) part at char %4: expected %5, "
                              "actual %6")
            .arg(e[i].Name(), QString::number(x.size()), QString::number(y.size()),
                 QString::number(at), Shown(x.mid(from, 24)), Shown(y.mid(from, 24)));
    }
    return QString();
}

// The log holds one entry per step since the window opened, so entry i belongs to step windowStep
// + i, and the last one is the step that failed. The free text goes in with the last arg() call,
// because a later call would replace any "%1" it happens to contain.
QString Report(quint64 seed, int step, int windowStep, const QStringList &log, const QString &what)
{
    QString s = QStringLiteral("SOAK_SEED=%1, step %2 (window opened at step %3): %4\n")
                    .arg(seed)
                    .arg(step)
                    .arg(windowStep)
                    .arg(what);
    s += QStringLiteral("steps since the window opened:");
    for (int i = 0; i < log.size(); ++i)
        s += QStringLiteral("\n  %1 %2").arg(windowStep + i).arg(log[i]);
    return s;
}

void RightClick(QWidget *w, QPoint at)
{
    QTest::mousePress(w, Qt::RightButton, {}, at);
    QTest::mouseRelease(w, Qt::RightButton, {}, at);
}

// ---------------------------------------------------------------------------------------------
// The weighted sheet.

using WField = WeightedModel::Field;
using WBox = WeightedModel::Box;

// A point of the bare window surface, right of the instruction strip.
const QPoint Surface(930, 228);

// The index must lie within the chosen array. Text4 is returned after the switch, so that every
// path out of the function returns a field.
runtime::TextField *Widget(scorvane::Form1 &f, WField field)
{
    switch (field.box) {
    case WBox::Text1:
        return f.Text1[field.index];
    case WBox::Text2:
        return f.Text2[field.index];
    case WBox::Text3:
        return f.Text3[field.index];
    case WBox::Text4:
        break;
    }
    return f.Text4[field.index];
}

// The table is indexed by the enumerator's number, so its order must follow that of the Box
// enumeration in the model.
QString Name(WField field)
{
    static const char *const names[] = {"Text1", "Text2", "Text3", "Text4"};
    return QStringLiteral("%1(%2)").arg(QLatin1String(names[int(field.box)])).arg(field.index);
}

// Out of 100 rolls, 40 go to the six scores, 8 to the two output fields Text1(6) and Text1(7), 17
// to Text2, 20 to the weights and 15 to Text4. Output fields are included because a person can
// overwrite them as well.
WField AnyField(Rng &rng)
{
    const int roll = rng.Below(100);
    if (roll < 40)
        return {WBox::Text1, rng.Below(6)};
    if (roll < 48)
        return {WBox::Text1, 6 + rng.Below(2)};
    if (roll < 65)
        return {WBox::Text2, rng.Below(11)};
    if (roll < 85)
        return {WBox::Text3, rng.Below(6)};
    return {WBox::Text4, rng.Below(7)};
}

// One roll decides everything: of pasted texts, 12 in 100 are very long and 16 are junk; of typed
// ones, 1 is long and 27 are junk. The remaining 72 suit the box. Typed numbers stop near 200
// characters, whereas pasted ones reach 4000.
QString TextFor(Rng &rng, WBox box, bool pasted)
{
    const int roll = rng.Below(100);
    if (pasted && roll < 12)
        return LongNumber(rng, 1000, 4000);
    if (!pasted && roll < 1)
        return LongNumber(rng, 100, 200);
    if (roll < 28)
        return rng.One(Junk);
    switch (box) {
    case WBox::Text2:
        return Level(rng);
    case WBox::Text3:
        return Weight(rng);
    default:
        return Score(rng);
    }
}

// Counts the runs of AvrSum per outer write in the real window, from its signals alone. Every
// run past the first comes from a change of Text1(6) or Text1(7), so a write makes 1 + the
// output changes inside it. The writes are told apart by what is seen between them:
// - an outer write to a score or a weight (never written by AvrSum) is over when its own
//   change signal reaches a slot connected after the window's handler;
// - a person's edit of Text1(6) or Text1(7) starts with the line edit's textEdited;
// - between the reset's writes of Text1(6) and Text1(7) comes its write of "0" to Text4(6),
//   a text AvrSum never writes there.
// What is left over when a step ends belongs to the step's last write.
class RunCounter : public QObject
{
public:
    // Must run after the window has connected its own handlers, since Qt calls slots in the order
    // of their connection. A Close slot called before the window's handler would end the write
    // before the output changes that belong to it were counted.
    explicit RunCounter(scorvane::Form1 &f)
    {
        for (int k : {6, 7}) {
            connect(f.Text1[k], &runtime::TextField::Change, this, [this] {
                ++m_changes;
                ++m_outputChanges;
            });
            connect(f.Text1[k], &QLineEdit::textEdited, this, [this] { Close(false); });
        }
        for (int k = 0; k < WeightedModel::Rows; ++k) {
            connect(f.Text1[k], &QLineEdit::textChanged, this, [this] { Close(true); });
            connect(f.Text3[k], &QLineEdit::textChanged, this, [this] { Close(true); });
        }
        for (runtime::TextField *t : f.Text4) {
            connect(t, &QLineEdit::textChanged, this, [this](const QString &text) {
                if (text == QLatin1String("0"))
                    Close(false);
            });
        }
    }

    // Ends one write and keeps the largest count of the step. A score edit that changes both
    // outputs once gives 1 + 2 = 3 runs. For an edit of an output field the edit itself is already
    // in m_changes, so false adds nothing.
    void Close(bool scoreOrWeight)
    {
        m_worstRuns = std::max(m_worstRuns, (scoreOrWeight ? 1 : 0) + m_changes);
        m_changes = 0;
    }
    // Reading also resets, so each value covers the time since the previous call; the test loop
    // calls both once per step to keep the counts per step.
    int TakeWorstRuns() { return std::exchange(m_worstRuns, 0); }
    int TakeOutputChanges() { return std::exchange(m_outputChanges, 0); }

private:
    // This one covers the current write and is cleared by Close. The other two collect over a
    // whole step and are cleared only when taken, so m_outputChanges also counts changes from
    // writes that are already closed.
    int m_changes = 0;
    int m_worstRuns = 0;
    int m_outputChanges = 0;
};

// Takes 325 entries from the window, 264 of them from the 66 pick buttons. The order must match
// that of Expected entry for entry. Rows count from 0 in the arrays but from 1 in the names, hence
// r + 1.
State Observe(const scorvane::Form1 &f)
{
    State s;
    for (int k = 0; k < 8; ++k) {
        s.Add("Text1(%1).Text", k, f.Text1[k]->Text());
        s.Add("Text1(%1).BackColor", k, Hex(f.Text1[k]->BackColor()));
    }
    for (int k = 0; k < 11; ++k) {
        s.Add("Text2(%1).Text", k, f.Text2[k]->Text());
        s.Add("Text2(%1).ForeColor", k, Hex(f.Text2[k]->ForeColor()));
    }
    for (int k = 0; k < 6; ++k)
        s.Add("Text3(%1).Text", k, f.Text3[k]->Text());
    for (int k = 0; k < 7; ++k)
        s.Add("Text4(%1).Text", k, f.Text4[k]->Text());
    for (int k = 0; k < 8; ++k)
        s.Add("Label2(%1).Caption", k, f.Label2[k]->Caption());
    for (int r = 0; r < 6; ++r) {
        for (int i = 0; i < 11; ++i) {
            const runtime::OptionButton *b = f.Options[r][i];
            s.Add("Option%1(%2).Value", r + 1, i, Bool(b->Value()));
            s.Add("Option%1(%2).BackColor", r + 1, i, Hex(b->BackColor()));
            s.Add("Option%1(%2).Caption", r + 1, i, b->Caption());
            s.Add("Option%1(%2).ForeColor", r + 1, i, Hex(b->ForeColor()));
        }
    }
    s.Add("clearPickOnEdit", Bool(f.clearPickOnEdit));
    s.Add("minimised", Bool(f.isMinimized()));
    return s;
}

State Expected(const WeightedModel &m)
{
    State s;
    for (int k = 0; k < 8; ++k) {
        s.Add("Text1(%1).Text", k, m.text1[k]);
        s.Add("Text1(%1).BackColor", k, Hex(m.text1Back[k]));
    }
    for (int k = 0; k < 11; ++k) {
        s.Add("Text2(%1).Text", k, m.text2[k]);
        s.Add("Text2(%1).ForeColor", k, Hex(m.text2Fore[k]));
    }
    for (int k = 0; k < 6; ++k)
        s.Add("Text3(%1).Text", k, m.text3[k]);
    for (int k = 0; k < 7; ++k)
        s.Add("Text4(%1).Text", k, m.text4[k]);
    for (int k = 0; k < 8; ++k)
        s.Add("Label2(%1).Caption", k, m.label2[k]);
    for (int r = 0; r < 6; ++r) {
        for (int i = 0; i < 11; ++i) {
            const WeightedModel::PickButton &b = m.picks[r][i];
            s.Add("Option%1(%2).Value", r + 1, i, Bool(b.value));
            s.Add("Option%1(%2).BackColor", r + 1, i, Hex(b.back));
            s.Add("Option%1(%2).Caption", r + 1, i, b.caption);
            s.Add("Option%1(%2).ForeColor", r + 1, i, Hex(b.fore));
        }
    }
    s.Add("clearPickOnEdit", Bool(m.clearPickOnEdit));
    // The model has no such state: the sheet is expected to stay open whatever is clicked, so a
    // step that minimises the window is reported as a difference.
    s.Add("minimised", Bool(false));
    return s;
}

// One step on the weighted sheet, on the window and on the model alike; returns what it did.
// A step that cannot be taken as planned says why in problem.
QString WeightedStep(Rng &rng, scorvane::Form1 &f, WeightedModel &m, bool hugePaste,
                     QString &problem)
{
    // Six in ten go to a score; the second roll halves the rest, giving two in ten each to a level
    // and a weight. One leading digit and 29,999 more make exactly 30,000, with no leading zero.
    if (hugePaste) {
        const WField field = rng.Percent(60)   ? WField{WBox::Text1, rng.Below(6)}
                             : rng.Percent(50) ? WField{WBox::Text2, rng.Below(11)}
                                               : WField{WBox::Text3, rng.Below(6)};
        const QString text = QString(QChar(u'1' + rng.Below(9))) + Digits(rng, 29999);
        testing::Paste(Widget(f, field), text);
        soak::PasteOver(m, field, text);
        return QStringLiteral("paste %1 %2").arg(Name(field), Shown(text));
    }

    // The bands below share out 100 rolls: 4 type a whole score column, 26 type, 8 paste, 10 edit
    // at the end, 22 click a pick, 8 use its keys, 8 reset, 6 left-click and 8 right-click
    // elsewhere. Moving one limit changes the share of two neighbours and the sequence every seed
    // produces.
    const int roll = rng.Below(100);
    if (roll < 4) {
        // A student's scores typed in one after another, down the score column.
        QString scores;
        for (int r = 0; r < WeightedModel::Rows; ++r) {
            const QString text = Score(rng);
            testing::Type(f.Text1[r], text);
            soak::TypeOver(m, WField{WBox::Text1, r}, text);
            scores += QLatin1Char(' ') + Shown(text);
        }
        return QStringLiteral("type Text1(0..5)%1").arg(scores);
    }
    if (roll < 30) {
        const WField field = AnyField(rng);
        const QString text = TextFor(rng, field.box, false);
        testing::Type(Widget(f, field), text);
        soak::TypeOver(m, field, text);
        return QStringLiteral("type %1 %2").arg(Name(field), Shown(text));
    }
    if (roll < 38) {
        const WField field = AnyField(rng);
        const QString text = TextFor(rng, field.box, true);
        testing::Paste(Widget(f, field), text);
        soak::PasteOver(m, field, text);
        return QStringLiteral("paste %1 %2").arg(Name(field), Shown(text));
    }
    if (roll < 48) {
        const WField field = AnyField(rng);
        runtime::TextField *w = Widget(f, field);
        w->setFocus();
        // Puts the cursor behind the last character with nothing selected, so the key removes or
        // adds one character at the end instead of replacing the whole text.
        w->end(false);
        if (rng.Percent(30)) {
            QTest::keyClick(w, Qt::Key_Backspace);
            // The new text is worked out from the model's own copy, not read from the widget, so
            // an earlier slip of the window cannot leak into what is expected.
            m.Edit(field, soak::WithoutLastCodePoint(m.Text(field)), false);
            return QStringLiteral("backspace %1").arg(Name(field));
        }
        const QString c = rng.One(QStringList{"0", "1", "5", "9", ".", "%", "e", "-", " ", "x"});
        QTest::keyClicks(w, c);
        m.Edit(field, m.Text(field) + c, false);
        return QStringLiteral("append %1 %2").arg(Name(field), Shown(c));
    }
    if (roll < 70) {
        const int r = rng.Below(6);
        const int i = rng.Below(11);
        QTest::mouseClick(f.Options[r][i], Qt::LeftButton);
        m.Pick(r, i);
        return QStringLiteral("click Option%1(%2)").arg(r + 1).arg(i);
    }
    if (roll < 78) {
        // The focused button picks on Space; an arrow key moves the focus to the next button
        // that way, if any, and picks it when the focused button was selected.
        const int r = rng.Below(6);
        const int start = rng.Below(11);
        int at = start;
        f.Options[r][at]->setFocus();
        QString keys;
        const int count = rng.Between(1, 4);
        for (int k = 0; k < count; ++k) {
            // The focus is looked up again before each key, because the previous key may have
            // moved it. On a mismatch the remaining keys are dropped, and the caller reports the
            // problem in place of a state comparison.
            QWidget *focus = QApplication::focusWidget();
            if (focus != f.Options[r][at]) {
                problem = QStringLiteral("the focus is on %1, not on Option%2(%3)")
                              .arg(focus ? focus->objectName() : QStringLiteral("nothing"))
                              .arg(r + 1)
                              .arg(at);
                break;
            }
            const int key = rng.Below(10);
            if (key < 4) {
                QTest::keyClick(focus, Qt::Key_Space);
                m.Pick(r, at);
                keys += QStringLiteral(" Space");
            } else {
                // Out of ten rolls, 4 press Space, 3 press Right and 3 press Left.
                const bool right = key < 7;
                QTest::keyClick(focus, right ? Qt::Key_Right : Qt::Key_Left);
                const int next = at + (right ? 1 : -1);
                // At either end of the row the arrow is still sent, but the model stays put: from
                // button 10, Right would lead to 11, which does not exist, so the focus is
                // expected to remain on 10.
                if (next >= 0 && next < 11) {
                    // The old button's value must be read before the position moves. With button 3
                    // selected, Right picks button 4; with button 3 merely focused, the focus
                    // moves to 4 and nothing is picked.
                    if (m.picks[r][at].value)
                        m.Pick(r, next);
                    at = next;
                }
                keys += right ? QStringLiteral(" Right") : QStringLiteral(" Left");
            }
        }
        return QStringLiteral("keys Option%1(%2):%3").arg(r + 1).arg(start).arg(keys);
    }
    if (roll < 82) {
        QTest::mouseClick(f.Command1, Qt::LeftButton);
        m.Reset();
        return QStringLiteral("click Command1");
    }
    if (roll < 86) {
        const bool strip = rng.Percent(50);
        if (strip)
            RightClick(f.Label3, f.Label3->rect().center());
        else
            RightClick(&f, Surface);
        // A right click on the strip or on the bare surface is expected to do the same as
        // Command1, so the model takes the same Reset.
        m.Reset();
        return strip ? QStringLiteral("right Label3") : QStringLiteral("right surface");
    }
    // These steps send input but leave the model alone, so the comparison after the step shows
    // that a left click on the same two places changes nothing.
    if (roll < 92) {
        const bool strip = rng.Percent(50);
        if (strip)
            QTest::mouseClick(f.Label3, Qt::LeftButton, {}, f.Label3->rect().center());
        else
            QTest::mouseClick(&f, Qt::LeftButton, {}, Surface);
        return strip ? QStringLiteral("left Label3") : QStringLiteral("left surface");
    }
    // Right clicks on a frame, a pick button, a label or Command1 must not reset the sheet. The
    // model is left untouched here as well, so any visible effect counts as a difference.
    switch (rng.Below(5)) {
    case 0: {
        const int r = rng.Below(6);
        RightClick(f.Frames[r], QPoint(3, 3));
        return QStringLiteral("right Frame%1").arg(r + 1);
    }
    case 1: {
        const int r = rng.Below(6);
        const int i = rng.Below(11);
        RightClick(f.Options[r][i], f.Options[r][i]->rect().center());
        return QStringLiteral("right Option%1(%2)").arg(r + 1).arg(i);
    }
    case 2: {
        const int k = rng.Below(8);
        RightClick(f.Label1[k], f.Label1[k]->rect().center());
        return QStringLiteral("right Label1(%1)").arg(k);
    }
    case 3: {
        const int k = rng.Below(8);
        RightClick(f.Label2[k], f.Label2[k]->rect().center());
        return QStringLiteral("right Label2(%1)").arg(k);
    }
    default:
        RightClick(f.Command1, f.Command1->rect().center());
        return QStringLiteral("right Command1");
    }
}

// ---------------------------------------------------------------------------------------------
// The quick sheet.

using QField = QuickModel::Field;
using QBox = QuickModel::Box;

// For score fields only: a Combo field would end up at Text8. The combo boxes are reached through
// Combo() and its line edit instead.
runtime::TextField *Widget(quillmark::Form1 &f, QField field)
{
    switch (field.box) {
    case QBox::Text1:
        return f.Text1;
    case QBox::Text2:
        return f.Text2;
    case QBox::Text3:
        return f.Text3[field.index];
    default:
        break;
    }
    return f.Text8;
}

// Counts from 0, so k = 0 is Combo1; names in the log and in the states add 1 again.
runtime::ComboBox *Combo(quillmark::Form1 &f, int k)
{
    return k == 0 ? f.Combo1 : k == 1 ? f.Combo2 : f.Combo3;
}

QString Name(QField field)
{
    switch (field.box) {
    case QBox::Text1:
        return QStringLiteral("Text1");
    case QBox::Text2:
        return QStringLiteral("Text2");
    case QBox::Text3:
        return QStringLiteral("Text3(%1)").arg(field.index);
    case QBox::Text8:
        return QStringLiteral("Text8");
    case QBox::Combo:
        break;
    }
    return QStringLiteral("Combo%1").arg(field.index + 1);
}

// Out of 100 rolls, Text1 and Text2 get 20 each, the ten Text3 fields share 50, and Text8 gets 10.
QField AnyScoreField(Rng &rng)
{
    const int roll = rng.Below(100);
    if (roll < 20)
        return {QBox::Text1};
    if (roll < 40)
        return {QBox::Text2};
    if (roll < 90)
        return {QBox::Text3, rng.Below(10)};
    return {QBox::Text8};
}

QString QuickText(Rng &rng, bool pasted)
{
    const int roll = rng.Below(100);
    if (pasted && roll < 12)
        return LongNumber(rng, 1000, 4000);
    if (!pasted && roll < 1)
        return LongNumber(rng, 100, 200);
    if (roll < 28)
        return rng.One(Junk);
    return Score(rng);
}

// Text and list index of a combo box are separate entries, so a box that shows the right text with
// the wrong entry selected is still reported. The order must match the quick sheet's Expected.
State Observe(quillmark::Form1 &f)
{
    State s;
    s.Add("Text1.Text", f.Text1->Text());
    s.Add("Text2.Text", f.Text2->Text());
    for (int i = 0; i < 10; ++i)
        s.Add("Text3(%1).Text", i, f.Text3[i]->Text());
    s.Add("Text8.Text", f.Text8->Text());
    for (int k = 0; k < 3; ++k) {
        s.Add("Combo%1.Text", k + 1, Combo(f, k)->Text());
        s.Add("Combo%1.ListIndex", k + 1, QString::number(Combo(f, k)->currentIndex()));
    }
    for (int i = 0; i < 10; ++i)
        s.Add("Check1(%1).Value", i, QString::number(f.Check1[i]->Value()));
    return s;
}

State Expected(const QuickModel &m)
{
    State s;
    s.Add("Text1.Text", m.text1);
    s.Add("Text2.Text", m.text2);
    for (int i = 0; i < 10; ++i)
        s.Add("Text3(%1).Text", i, m.text3[i]);
    s.Add("Text8.Text", m.text8);
    for (int k = 0; k < 3; ++k) {
        s.Add("Combo%1.Text", k + 1, m.combo[k]);
        s.Add("Combo%1.ListIndex", k + 1, QString::number(m.comboIndex[k]));
    }
    for (int i = 0; i < 10; ++i)
        s.Add("Check1(%1).Value", i, QString::number(m.ticked[i] ? 1 : 0));
    return s;
}

// The model is told where the focus goes, k for a combo box and -1 for anything else, before it is
// told of the edit. That is the order in the window, where the focus moves before the keys arrive,
// so effects of leaving a box come first in both.
QString QuickStep(Rng &rng, quillmark::Form1 &f, QuickModel &m, bool hugePaste)
{
    if (hugePaste) {
        const QString text = QString(QChar(u'1' + rng.Below(9))) + Digits(rng, 29999);
        if (rng.Percent(25)) {
            const int k = rng.Below(3);
            m.FocusTo(k);
            testing::Paste(Combo(f, k)->lineEdit(), text);
            soak::PasteOver(m, QField{QBox::Combo, k}, text);
            return QStringLiteral("paste Combo%1 %2").arg(k + 1).arg(Shown(text));
        }
        const QField field = AnyScoreField(rng);
        m.FocusTo(-1);
        testing::Paste(Widget(f, field), text);
        soak::PasteOver(m, field, text);
        return QStringLiteral("paste %1 %2").arg(Name(field), Shown(text));
    }

    // Out of 100 rolls, 33 type a score, 7 paste one, 10 edit at the end, 13 click one box, 3
    // untick all homework, 14 type a percentage, 14 use arrow keys and 6 click Command1.
    const int roll = rng.Below(100);
    if (roll < 33) {
        const QField field = AnyScoreField(rng);
        const QString text = QuickText(rng, false);
        m.FocusTo(-1);
        testing::Type(Widget(f, field), text);
        soak::TypeOver(m, field, text);
        return QStringLiteral("type %1 %2").arg(Name(field), Shown(text));
    }
    if (roll < 40) {
        const QField field = AnyScoreField(rng);
        const QString text = QuickText(rng, true);
        m.FocusTo(-1);
        testing::Paste(Widget(f, field), text);
        soak::PasteOver(m, field, text);
        return QStringLiteral("paste %1 %2").arg(Name(field), Shown(text));
    }
    if (roll < 50) {
        const QField field = AnyScoreField(rng);
        runtime::TextField *w = Widget(f, field);
        m.FocusTo(-1);
        w->setFocus();
        w->end(false);
        if (rng.Percent(30)) {
            QTest::keyClick(w, Qt::Key_Backspace);
            m.Edit(field, soak::WithoutLastCodePoint(m.Text(field)), false);
            return QStringLiteral("backspace %1").arg(Name(field));
        }
        const QString c = rng.One(QStringList{"0", "1", "5", "9", ".", "%", "e", "-", " "});
        QTest::keyClicks(w, c);
        m.Edit(field, m.Text(field) + c, false);
        return QStringLiteral("append %1 %2").arg(Name(field), Shown(c));
    }
    if (roll < 63) {
        // A box to untick a little more often than one to tick, so that few or no ticked
        // boxes come up too.
        std::vector<int> ticked, unticked;
        for (int i = 0; i < QuickModel::HomeworkRows; ++i)
            (m.ticked[i] ? ticked : unticked).push_back(i);
        // Each row is in one of the two lists, so at most one can be empty, and this choice avoids
        // the empty one. The percentage is drawn only when both have entries, so the number of
        // draws in a step depends on the model's state.
        const bool untick = unticked.empty() || (!ticked.empty() && rng.Percent(55));
        const int i = rng.One(untick ? ticked : unticked);
        m.FocusTo(-1);
        QTest::mouseClick(f.Check1[i], Qt::LeftButton);
        m.Tick(i);
        return QStringLiteral("click Check1(%1)").arg(i);
    }
    if (roll < 66) {
        // Homework left out altogether: every ticked box clicked in turn.
        QString boxes;
        for (int i = 0; i < QuickModel::HomeworkRows; ++i) {
            // The model is asked row by row while it changes, and each row is visited once, so a
            // box is clicked at most once. With nothing ticked no input is sent, but the states
            // are compared all the same.
            if (m.ticked[i]) {
                m.FocusTo(-1);
                QTest::mouseClick(f.Check1[i], Qt::LeftButton);
                m.Tick(i);
                boxes += QStringLiteral(" %1").arg(i);
            }
        }
        return QStringLiteral("click Check1 every ticked one:%1").arg(boxes);
    }
    if (roll < 80) {
        const int k = rng.Below(3);
        const QString text = Percentage(rng);
        m.FocusTo(k);
        testing::Type(Combo(f, k)->lineEdit(), text);
        soak::TypeOver(m, QField{QBox::Combo, k}, text);
        return QStringLiteral("type Combo%1 %2").arg(k + 1).arg(Shown(text));
    }
    // One to three arrow keys go to the same box, seven in ten of them Down. What happens at the
    // ends of the list is left to the model's Arrow.
    if (roll < 94) {
        const int k = rng.Below(3);
        m.FocusTo(k);
        Combo(f, k)->setFocus();
        QString keys;
        const int count = rng.Between(1, 3);
        for (int n = 0; n < count; ++n) {
            const bool down = rng.Percent(70);
            QTest::keyClick(Combo(f, k), down ? Qt::Key_Down : Qt::Key_Up);
            m.Arrow(k, down);
            keys += down ? QStringLiteral(" Down") : QStringLiteral(" Up");
        }
        return QStringLiteral("keys Combo%1:%2").arg(k + 1).arg(keys);
    }
    m.FocusTo(-1);
    QTest::mouseClick(f.Command1, Qt::LeftButton);
    m.Clear();
    return QStringLiteral("click Command1");
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

private slots:
    void weightedSheet();
    void quickSheet();
};

// Each step drives the window and the model with the same random choices, then compares the
// visible state, the number of output changes and the most runs for one write. The first mismatch
// ends the test with the seed and the log needed to replay it.
void TestSoak::weightedSheet()
{
    const Settings settings = ReadSettings();
    QVERIFY2(settings.error.isEmpty(), qPrintable(settings.error));
    Rng rng(settings.seed);
    // The toolkit's own text colours: a line edit's text, and the window text a pick button
    // takes from the window.
    const runtime::Colour levelDefault =
        runtime::FromQColor(QApplication::palette().color(QPalette::Text));
    const runtime::Colour pickDefault = runtime::ColourFromHex(0x000000);

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<scorvane::Form1> form;
    std::unique_ptr<WeightedModel> model;
    std::unique_ptr<RunCounter> runs;
    QStringList log;
    int windowStep = 0;
    for (int step = 0; step < settings.weightedSteps; ++step) {
        if (step % StepsPerWindow == 0) {
            // The counter goes first, so it sees nothing of a closing window. The old window is
            // destroyed before the new one is built; a plain assignment would build the new one
            // while the old one still existed.
            runs.reset();
            form.reset();
            form = std::make_unique<scorvane::Form1>();
            form->show();
            // Key presses and focus checks rely on the window being active, so no step may start
            // before this succeeds.
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            // Confirms that no child widget covers the point; otherwise clicks meant for the bare
            // surface would be sent to the window at a place where a person would hit the child.
            QCOMPARE(form->childAt(Surface), nullptr);
            model = std::make_unique<WeightedModel>(levelDefault, pickDefault);
            // Created after the window, so that its slots come after the window's handlers and the
            // changes made while the window set itself up are not counted.
            runs = std::make_unique<RunCounter>(*form);
            log.clear();
            windowStep = step;
        }
        // True at steps 750, 2250 and so on, halfway through a window's life, when its fields
        // already hold earlier input. A run of 750 steps or fewer has no such paste.
        const bool huge = step % HugePasteEvery == HugePasteEvery / 2;
        QString difference;
        log << WeightedStep(rng, *form, *model, huge, difference);
        // Some writes, such as an edit of Text1(6), have no signal that marks their end. Closing
        // here credits their changes to this step instead of carrying them into the next.
        runs->Close(false);

        if (difference.isEmpty())
            difference = FirstDifference(Expected(*model), Observe(*form));
        // All four counters are taken at every step, because taking is what sets them back to zero
        // for the next one.
        const int modelChanges = model->TakeOutputChanges();
        const int realChanges = runs->TakeOutputChanges();
        const int modelRuns = model->TakeWorstRuns();
        const int realRuns = runs->TakeWorstRuns();
        // Catches what the final state hides: an output that changes twice and ends on the right
        // text passes the comparison above but not this one.
        if (difference.isEmpty() && modelChanges != realChanges)
            difference = QStringLiteral("changes of Text1(6) and Text1(7): expected %1, actual %2")
                             .arg(modelChanges)
                             .arg(realChanges);
        if (difference.isEmpty() && modelRuns != realRuns)
            difference = QStringLiteral("most runs of AvrSum for one write: expected %1, actual %2")
                             .arg(modelRuns)
                             .arg(realRuns);
        // Reached only when model and window agree on the count. Three is the first run plus one
        // more for a change of each of the two outputs.
        if (difference.isEmpty() && modelRuns > 3)
            difference = QStringLiteral("AvrSum ran %1 times for one write").arg(modelRuns);
        if (!difference.isEmpty())
            QFAIL(qPrintable(Report(settings.seed, step, windowStep, log, difference)));
    }
    qInfo("weighted sheet: %d steps, seed %llu, %lld ms", settings.weightedSteps,
          static_cast<unsigned long long>(settings.seed), static_cast<long long>(timer.elapsed()));
}

// Follows the same loop as the weighted sheet, without a run counter and without planned steps
// that can go wrong, so the state comparison is the only check after a step.
void TestSoak::quickSheet()
{
    const Settings settings = ReadSettings();
    QVERIFY2(settings.error.isEmpty(), qPrintable(settings.error));
    // Its own sequence, so either sheet's run can change without moving the other's.
    Rng rng(settings.seed ^ 0x0123456789ABCDEFull);

    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<quillmark::Form1> form;
    std::unique_ptr<QuickModel> model;
    QStringList log;
    int windowStep = 0;
    for (int step = 0; step < settings.quickSteps; ++step) {
        if (step % StepsPerWindow == 0) {
            // Frees the old window before the next one is built, so that two windows do not
            // compete for the focus.
            form.reset();
            form = std::make_unique<quillmark::Form1>();
            form->show();
            QVERIFY(QTest::qWaitForWindowActive(form.get()));
            model = std::make_unique<QuickModel>();
            log.clear();
            windowStep = step;
        }
        const bool huge = step % HugePasteEvery == HugePasteEvery / 2;
        log << QuickStep(rng, *form, *model, huge);
        const QString difference = FirstDifference(Expected(*model), Observe(*form));
        if (!difference.isEmpty())
            QFAIL(qPrintable(Report(settings.seed, step, windowStep, log, difference)));
    }
    qInfo("quick sheet: %d steps, seed %llu, %lld ms", settings.quickSteps,
          static_cast<unsigned long long>(settings.seed), static_cast<long long>(timer.elapsed()));
}

// The class with Q_OBJECT is defined in this source file and not in a header, so its generated
// meta-object code has to be included at the end, after the class is complete.
QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
