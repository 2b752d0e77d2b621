// SPDX-License-Identifier: MIT
#pragma once

// Reference models of both sheets for the soak test, written out again from the sheets' rules
// rather than taken from the windows' handlers. Only the handlers' notation of number texts
// (runtime/notation.h) comes from the runtime library, and the design values (colours,
// captions, opening texts) from the sheets' design tables.
//
// Every field is a text. A handler's write of a different text runs that field's Change
// inside the write; a write of the same text runs nothing. A person's edit goes through the
// line edit, which reports an edit that replaced a selection as a change even when the text
// comes out the same (typing "8" over a selected "8", pasting a text over itself), so the
// models run Change for such an edit too. A field holds at most MaxTextLength characters; a
// pasted text is a block of cells, split at tabs and line breaks, that fills the field and
// the fields of its kind after it in tab order, each cell typed over its field's text.

#include "quillmark/design.h"
#include "runtime/notation.h"
#include "scorvane/design.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

namespace soak {

using runtime::Colour;
using runtime::N;
using runtime::P;
using runtime::Q;
using runtime::T;

// The code points of a text, a surrogate pair as one, as the typing helper sends them.
inline QStringList CodePoints(const QString &text)
{
    QStringList out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        out << text.mid(i, n);
        i += n - 1;
    }
    return out;
}

// The typing helper (testing::Type) pastes a text holding a character no key types, or one
// longer than a person would type.
inline bool TypedByPasting(const QString &text)
{
    return text.size() > 200 || std::any_of(text.begin(), text.end(), [](QChar c) {
               return !c.isPrint() && !c.isSurrogate();
           });
}

// The cells of a pasted text: split at tabs and line breaks, after dropping the line break
// that ends a copied block.
inline QStringList Cells(QString text)
{
    if (text.endsWith(QLatin1String("\r\n")))
        text.chop(2);
    else if (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    static const QRegularExpression breaks(QStringLiteral("\r\n|[\t\n\r]"));
    return text.split(breaks);
}

// The edits of testing::Paste: select all, then paste over the selection. The first cell
// replaces the field's text, each next one the text of the next field of its kind, as if
// typed over it; the cells left when the kind runs out are dropped.
template <class Model, class Field> void PasteOver(Model &m, Field f, const QString &text)
{
    const QStringList cells = Cells(text);
    std::optional<Field> at = f;
    for (qsizetype i = 0; i < cells.size() && at; ++i, at = m.NextCell(*at)) {
        const bool selection = !m.Text(*at).isEmpty();
        if (!cells[i].isEmpty() || selection)
            m.Edit(*at, cells[i], selection);
    }
}

// The edits of testing::Type: select all, then one keystroke per code point. The first one
// replaces the selection; each later one lands at the end of whatever text the handlers of
// the keystroke before left in the field.
template <class Model, class Field> void TypeOver(Model &m, Field f, const QString &text)
{
    if (TypedByPasting(text)) {
        PasteOver(m, f, text);
        return;
    }
    if (text.isEmpty()) {
        if (!m.Text(f).isEmpty())
            m.Edit(f, QString(), true);
        return;
    }
    bool first = true;
    for (const QString &c : CodePoints(text)) {
        if (first)
            m.Edit(f, c, !m.Text(f).isEmpty());
        else
            m.Edit(f, m.Text(f) + c, false);
        first = false;
    }
}

// Backspace at the end of a field: one code point goes.
inline QString WithoutLastCodePoint(const QString &text)
{
    if (text.size() >= 2 && text.back().isLowSurrogate() && text[text.size() - 2].isHighSurrogate())
        return text.chopped(2);
    return text.isEmpty() ? text : text.chopped(1);
}

// ---------------------------------------------------------------------------------------------
// The weighted score sheet.

class WeightedModel
{
public:
    static constexpr int Rows = scorvane::ScoreRows;
    static constexpr int HomeworkRows = scorvane::HomeworkRows;
    static constexpr int Levels = scorvane::design::Levels;

    enum class Box { Text1, Text2, Text3, Text4 };
    struct Field
    {
        Box box;
        int index;
    };

    struct PickButton
    {
        bool value = false;
        Colour back;
        QString caption;
        Colour fore;
    };

    // The defaults are the toolkit's own text colours of a level field and of a pick button.
    WeightedModel(Colour levelDefault, Colour pickDefault)
    {
        namespace d = scorvane::design;
        text1.fill(Q(d::Opening));
        text4.fill(Q(d::Opening));
        for (int r = 0; r < Rows; ++r) {
            text1Back[r] = RowColour(r);
            text3[r] = Q(d::Rows[r].weight);
            label2[r] = text3[r] + Q(d::WeightSuffix);
        }
        for (const d::SummaryField &f : d::SummaryFields)
            if (f.array == d::Array::Text1)
                text1Back[f.index] = f.back;
        for (const d::SummaryLabel &l : d::SummaryLabels)
            if (l.array == d::LabelArray::Label2)
                label2[l.index] = Q(l.prefix) + Q(l.caption);
        for (int i = 0; i < Levels; ++i) {
            const d::Level &level = d::LevelTable[i];
            text2[i] = Q(level.caption);
            text2Fore[i] = level.levelColour.value_or(levelDefault);
            for (int r = 0; r < Rows; ++r)
                picks[r][i] = {false, RowColour(r), text2[i],
                               level.pickColour.value_or(pickDefault)};
        }
    }

    std::array<QString, 8> text1;
    std::array<Colour, 8> text1Back;
    std::array<QString, Levels> text2;
    std::array<Colour, Levels> text2Fore;
    std::array<QString, Rows> text3;
    std::array<QString, 7> text4;
    std::array<QString, 8> label2;
    std::array<std::array<PickButton, Levels>, Rows> picks;
    bool clearPickOnEdit = false;

    QString &Text(Field f)
    {
        switch (f.box) {
        case Box::Text1:
            return text1[f.index];
        case Box::Text2:
            return text2[f.index];
        case Box::Text3:
            return text3[f.index];
        case Box::Text4:
            break;
        }
        return text4[f.index];
    }

    // A person's edit of a field, of which it keeps what it holds.
    void Edit(Field f, const QString &typed, bool replacedSelection)
    {
        const QString text = typed.left(scorvane::design::MaxTextLength);
        if (!replacedSelection && Text(f) == text)
            return;
        Set(f, text);
    }

    // The field of the same kind after f in tab order: the scores, the levels and the
    // weights each form a run.
    std::optional<Field> NextCell(Field f) const
    {
        const int last = f.box == Box::Text1   ? Rows - 1
                         : f.box == Box::Text2 ? Levels - 1
                         : f.box == Box::Text3 ? Rows - 1
                                               : -1;
        if (f.index >= last)
            return std::nullopt;
        return Field{f.box, f.index + 1};
    }

    // A person picks button i of a row: the toolkit selects it and clears the rest of the
    // frame, then Click runs.
    void Pick(int row, int i)
    {
        for (int j = 0; j < Levels; ++j)
            picks[row][j].value = j == i;
        clearPickOnEdit = false;
        Write({Box::Text1, row}, picks[row][i].caption);
        clearPickOnEdit = true;
        for (PickButton &b : picks[row])
            b.back = RowColour(row);
        picks[row][i].back = scorvane::design::WindowColour;
    }

    void Reset()
    {
        for (int i = 0; i <= 6; ++i) {
            Write({Box::Text1, i}, QStringLiteral("0"));
            Write({Box::Text4, i}, QStringLiteral("0"));
        }
        Write({Box::Text1, 7}, QStringLiteral("0"));
        for (int i = 0; i < Levels; ++i) {
            for (int r = 0; r < Rows; ++r) {
                picks[r][i].value = false;
                picks[r][i].back = RowColour(r);
            }
        }
    }

    // The most runs of AvrSum one outer write made since the last call.
    int TakeWorstRuns() { return std::exchange(m_worstRuns, 0); }
    // Changes of Text1(6) and Text1(7) since the last call.
    int TakeOutputChanges() { return std::exchange(m_outputChanges, 0); }

private:
    static Colour RowColour(int r) { return scorvane::design::Rows[r].colour; }

    // A handler's write.
    void Write(Field f, const QString &text)
    {
        if (Text(f) == text)
            return;
        Set(f, text);
    }

    // A changed text and its Change, nested inside the write. A write with no handler
    // running is an outer write; the runs of AvrSum are counted per outer write.
    void Set(Field f, const QString &text)
    {
        const bool outer = m_active == 0;
        if (outer)
            m_runs = 0;
        Text(f) = text;
        if (f.box == Box::Text1 && f.index >= 6)
            ++m_outputChanges;
        ++m_active;
        switch (f.box) {
        case Box::Text1:
            Text1Change(f.index);
            break;
        case Box::Text2:
            Text2Change(f.index);
            break;
        case Box::Text3:
            Text3Change(f.index);
            break;
        case Box::Text4: // no handler
            break;
        }
        --m_active;
        if (outer)
            m_worstRuns = std::max(m_worstRuns, m_runs);
    }

    void Text1Change(int k)
    {
        if (clearPickOnEdit && k < Rows) {
            for (PickButton &b : picks[k]) {
                b.back = RowColour(k);
                b.value = false;
            }
        }
        AvrSum();
    }

    // The level takes the colour of the first band it reaches.
    void Text2Change(int k)
    {
        const double v = N(text2[k]);
        Colour c = scorvane::design::BelowBands;
        for (const scorvane::design::Band &band : scorvane::design::Bands) {
            if (v >= band.atLeast) {
                c = band.colour;
                break;
            }
        }
        text2Fore[k] = c;
        for (int r = 0; r < Rows; ++r) {
            picks[r][k].caption = text2[k];
            picks[r][k].fore = c;
        }
    }

    void Text3Change(int k)
    {
        namespace d = scorvane::design;
        label2[k] = text3[k] + Q(d::WeightSuffix);
        double w = 0;
        for (int i = 0; i < HomeworkRows; ++i)
            w = w + N(text3[i]);
        label2[6] = Q(d::HomeworkWeightPrefix) + T(w) + Q(d::PercentSign);
        double u = 0;
        for (int i = 0; i < Rows; ++i) {
            u = u + N(text3[i]);
            text1Back[i] = N(text3[i]) != 0 ? RowColour(i) : d::Grey;
        }
        label2[7] = T(u) + Q(d::PercentSign);
        AvrSum();
    }

    double Contribution(int r) { return (N(text1[r]) * N(text3[r])) / 100; }
    // -1 for a homework row that counts in the average, 0 otherwise.
    double Counted(int r) { return N(text3[r]) > 0 ? -1.0 : 0.0; }

    void AvrSum()
    {
        ++m_runs;
        for (int r = 0; r < Rows; ++r)
            Write({Box::Text4, r}, T(Contribution(r)));

        int n = 0;
        for (int r = 0; r < HomeworkRows; ++r)
            if (N(text3[r]) > 0)
                ++n;

        const double h = ((N(text4[0]) + N(text4[1])) + N(text4[2])) + N(text4[3]);
        Write({Box::Text4, 6}, T(h));

        if (n == 0) {
            Write({Box::Text1, 7}, QStringLiteral("0"));
        } else {
            const double sum =
                ((N(text1[0]) * Counted(0) + N(text1[1]) * Counted(1)) + N(text1[2]) * Counted(2)) +
                N(text1[3]) * Counted(3);
            const double a = sum / n;
            Write({Box::Text1, 7}, P(std::fabs(N(T(a)))));
        }

        const double t =
            ((((Contribution(0) + Contribution(1)) + Contribution(2)) + Contribution(3)) +
             Contribution(4)) +
            Contribution(5);
        Write({Box::Text1, 6}, T(t));
    }

    int m_active = 0;
    int m_runs = 0;
    int m_worstRuns = 0;
    int m_outputChanges = 0;
};

// ---------------------------------------------------------------------------------------------
// The quick score sheet.

class QuickModel
{
public:
    static constexpr int HomeworkRows = quillmark::HomeworkRows;

    enum class Box { Text1, Text2, Text3, Text8, Combo };
    struct Field
    {
        Box box;
        int index = 0;
    };

    static inline const QStringList Percentages = [] {
        QStringList items;
        for (const char *item : quillmark::design::Percentages)
            items << Q(item);
        return items;
    }();

    QuickModel()
    {
        for (std::size_t k = 0; k < combo.size(); ++k)
            combo[k] = Q(quillmark::design::Combos[k].prompt);
        ticked.fill(true);
    }

    QString text1;
    QString text2;
    std::array<QString, HomeworkRows> text3;
    QString text8 = Q(quillmark::design::TotalAtOpening);
    std::array<bool, HomeworkRows> ticked;
    std::array<QString, 3> combo;
    // The item each box has selected; the prompt is none.
    std::array<int, 3> comboIndex{-1, -1, -1};

    QString &Text(Field f)
    {
        switch (f.box) {
        case Box::Text1:
            return text1;
        case Box::Text2:
            return text2;
        case Box::Text3:
            return text3[f.index];
        case Box::Text8:
            return text8;
        case Box::Combo:
            break;
        }
        return combo[f.index];
    }

    // The focus moves to a control: a combo box (its index) or any other control (-1). When
    // the focus leaves a box whose text was typed, the box selects the item of that text, if
    // it lists one.
    void FocusTo(int box)
    {
        if (m_typedBox < 0 || m_typedBox == box)
            return;
        const int k = std::exchange(m_typedBox, -1);
        const QString &text = combo[k];
        const QString selected = comboIndex[k] >= 0 ? Percentages[comboIndex[k]] : QString();
        if (text.isEmpty() || text == selected)
            return;
        const qsizetype item = Percentages.indexOf(text);
        if (item >= 0)
            comboIndex[k] = static_cast<int>(item);
    }

    void Edit(Field f, const QString &typed, bool replacedSelection)
    {
        const QString text = typed.left(quillmark::design::MaxTextLength);
        if (!replacedSelection && Text(f) == text)
            return;
        if (f.box == Box::Combo)
            m_typedBox = f.index;
        Set(f, text);
    }

    // The exam scores and the homework scores form one run in tab order.
    std::optional<Field> NextCell(Field f) const
    {
        switch (f.box) {
        case Box::Text1:
            return Field{Box::Text2};
        case Box::Text2:
            return Field{Box::Text3, 0};
        case Box::Text3:
            if (f.index + 1 < HomeworkRows)
                return Field{Box::Text3, f.index + 1};
            break;
        default:
            break;
        }
        return std::nullopt;
    }

    // An arrow key on a box moves its selection within the list and shows the item.
    void Arrow(int box, bool down)
    {
        const int next = comboIndex[box] + (down ? 1 : -1);
        if (next < 0 || next >= Percentages.size() || next == comboIndex[box])
            return;
        comboIndex[box] = next;
        Write({Box::Combo, box}, Percentages[next]);
    }

    void Tick(int i)
    {
        ticked[i] = !ticked[i];
        Calc();
    }

    void Clear()
    {
        Write({Box::Text1}, QString());
        Write({Box::Text2}, QString());
        for (int i = 0; i < HomeworkRows; ++i)
            Write({Box::Text3, i}, QString());
        Write({Box::Text8}, Q(quillmark::design::TotalAtOpening));
    }

private:
    void Write(Field f, const QString &text)
    {
        if (Text(f) == text)
            return;
        Set(f, text);
    }

    // Every control but the total runs Calc on a change.
    void Set(Field f, const QString &text)
    {
        Text(f) = text;
        if (f.box != Box::Text8)
            Calc();
    }

    void Calc()
    {
        const double p1 = N(combo[0]) / 100;
        const double p2 = N(combo[1]) / 100;
        const double p3 = N(combo[2]) / 100;
        const double a = p1 * N(text1);
        const double b = p2 * N(text2);
        double s = 0;
        int n = 0;
        for (int i = 0; i < HomeworkRows; ++i) {
            if (ticked[i]) {
                s = s + N(text3[i]);
                n = n + 1;
            }
        }
        // No ticked box: the homework group adds nothing.
        const double c = n == 0 ? 0.0 : p3 * (s / n);
        const double total = runtime::FloorNumber(10 * ((a + b) + c)) / 10;
        Write({Box::Text8}, T(total));
    }

    int m_typedBox = -1; // the box holding a typed text the focus has not left yet
};

} // namespace soak
