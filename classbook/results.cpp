// SPDX-License-Identifier: MIT
#include "classbook/results.h"

#include "quillmark/calc.h"
#include "scorvane/avrsum.h"

#include <algorithm>
#include <array>

namespace classbook {

namespace {

// The same characters as `text`, read in place: a copy of the view touches no reference
// count, where every read of a field hands out a copy. The class's settings are shared by every
// student, so a shared text would touch one count from every thread at once; a student's own
// texts would still cost two atomic steps a read. `text` outlives the view (it is the caller's
// student or settings, held for the whole computation).
QString View(const QString &text)
{
    return text.isNull() ? QString() : QString::fromRawData(text.constData(), text.size());
}

// The weighted sheet's fields as plain texts, for one run of AvrSum. In the window its writes to
// Text1(7) and Text1(6) run Change of Text1, which runs AvrSum again inside the write, up to
// three runs deep; here a write only stores the text. That leaves every field with the texts
// the window's nesting leaves: AvrSum reads only the scores Text1(0..5), the weights
// Text3(0..5) and the contributions Text4(0..3), never writes the first two, and reads each
// contribution after writing it in the same run, so every run writes the same texts in the
// same order; a nested run rewrites texts already there, and the outer run's writes after it
// repeat the nested run's. (Change of Text1 also withdraws picks, which change no result.)
class WeightedTexts final : public scorvane::Fields
{
public:
    WeightedTexts(const std::vector<QString> &settings, const Student &student)
    {
        for (int r = 0; r < scorvane::ScoreRows; ++r) {
            m_text1[r] = View(student.fields[r]);
            m_text3[r] = View(settings[r]);
        }
        // The outputs as the window opens.
        m_text1[scorvane::TotalField] = m_text1[scorvane::AverageField] = QStringLiteral("0");
        m_text4.fill(QStringLiteral("0"));
    }

    QString Text(Array array, int index) const override { return Slot(array, index); }

    void SetText(Array array, int index, const QString &text) override
    {
        Slot(array, index) = text;
    }

    std::vector<QString> Contributions() const
    {
        return {m_text4.begin(), m_text4.begin() + scorvane::ScoreRows};
    }

    std::vector<QString> Results() const
    {
        return {m_text4[scorvane::SubtotalField], m_text1[scorvane::AverageField],
                m_text1[scorvane::TotalField]};
    }

private:
    const QString &Slot(Array array, int index) const
    {
        switch (array) {
        case Array::Text1:
            return m_text1[index];
        case Array::Text3:
            return m_text3[index];
        case Array::Text4:
            break;
        }
        return m_text4[index];
    }
    QString &Slot(Array array, int index)
    {
        return const_cast<QString &>(std::as_const(*this).Slot(array, index));
    }

    std::array<QString, 8> m_text1;
    std::array<QString, scorvane::ScoreRows> m_text3;
    std::array<QString, 7> m_text4;
};

// The quick sheet's controls as plain texts and ticks. Only Text8 is ever written, and it has
// no Change.
class QuickTexts final : public quillmark::Fields
{
public:
    QuickTexts(const std::vector<QString> &settings, const Student &student)
        : m_settings{View(settings[0]), View(settings[1]), View(settings[2])},
          m_ticks(student.ticks)
    {
        for (std::size_t i = 0; i < std::min(m_fields.size(), student.fields.size()); ++i)
            m_fields[i] = View(student.fields[i]);
    }

    QString Text(Control control, int index) const override
    {
        switch (control) {
        case Control::Combo1:
            return m_settings[0];
        case Control::Combo2:
            return m_settings[1];
        case Control::Combo3:
            return m_settings[2];
        case Control::Text1:
            return m_fields[0];
        case Control::Text2:
            return m_fields[1];
        case Control::Text3:
            return m_fields[2 + index];
        case Control::Text8:
            break;
        }
        return m_total;
    }

    int Value(int index) const override { return m_ticks[index] ? 1 : 0; }

    void SetText(Control, int, const QString &text) override { m_total = text; }

    QString Total() const { return m_total; }

private:
    std::array<QString, 3> m_settings;
    std::array<QString, ShapeOf(SheetKind::Quick).fields> m_fields; // Text1, Text2, Text3(0..9)
    const std::vector<bool> &m_ticks;
    QString m_total = QStringLiteral("0");
};

} // namespace

std::vector<QString> ComputeResults(SheetKind kind, const std::vector<QString> &settings,
                                    const Student &student)
{
    if (kind == SheetKind::Weighted) {
        WeightedTexts fields(settings, student);
        scorvane::AvrSum(fields);
        return fields.Results();
    }
    QuickTexts fields(settings, student);
    quillmark::Calc(fields);
    return {fields.Total()};
}

std::vector<QString> WeightedContributions(const std::vector<QString> &settings,
                                           const Student &student)
{
    WeightedTexts fields(settings, student);
    scorvane::AvrSum(fields);
    return fields.Contributions();
}

QString TotalOf(SheetKind kind, const std::vector<QString> &results)
{
    return kind == SheetKind::Weighted ? results[2] : results[0];
}

QString WithoutSignSlot(const QString &shown)
{
    return shown.startsWith(u' ') ? shown.mid(1) : shown;
}

} // namespace classbook
