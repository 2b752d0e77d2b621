// SPDX-License-Identifier: MIT
#include "classbook/scheme/marks.h"

#include "classbook/messages.h"
#include "classbook/scheme/text.h"

#include <algorithm>

namespace classbook::scheme {

namespace {

// Turns the text of a mark cell, and of a separate make-up column, into a Mark, and puts a Mark
// back into words. Text is first normalised by Plain; ParseMark then tries the fixed words, a bare
// number and last the make-up form, so text that fits none ends as Unknown. WithMakeUp brings the
// column's text into that same make-up form, runs it through ParseMark and joins the result with
// the cell's own mark. Both use the Leaves table, so a leave letter added there is understood in
// either place.
struct LeaveName
{
    char16_t letter;
    Leave leave;
};

constexpr LeaveName Leaves[] = {
    {u'公', Leave::Official},
    {u'喪', Leave::Bereavement},
    {u'事', Leave::Personal},
    {u'病', Leave::Sick},
};

} // namespace

Mark ParseMark(const QString &text)
{
    const QString plain = Plain(text);
    Mark mark;
    if (plain.isEmpty())
        return mark;
    if (plain == u"缺" || plain == u"缺考") {
        mark.kind = MarkKind::Absent;
        return mark;
    }
    if (plain == u"免" || plain == u"公" || plain == u"公假") {
        mark.kind = MarkKind::Excused;
        return mark;
    }
    if (const std::optional<Decimal> score = ParseDecimal(plain)) {
        mark.kind = MarkKind::Score;
        mark.score = *score;
        return mark;
    }
    // Unknown is set before the make-up form is tried, so each early return below reports the text
    // as Unknown; score, original and leave are filled in only once every part has parsed.
    mark.kind = MarkKind::Unknown;
    // [first score][leave[假]]補[考]score
    const qsizetype at = plain.indexOf(u'補');
    if (at < 0)
        return mark;
    QStringView before = QStringView(plain).left(at);
    QStringView after = QStringView(plain).mid(at + 1);
    if (after.startsWith(u'考'))
        after = after.mid(1);
    const std::optional<Decimal> makeUp = ParseDecimal(after);
    if (!makeUp)
        return mark;
    // The part before 補 is read from its right end: "52事假補75" leaves "52事假" here, loses 假, then 事
    // gives Personal, and the remaining "52" is the first score.
    if (before.endsWith(u'假'))
        before.chop(1);
    Leave leave = Leave::None;
    for (const LeaveName &name : Leaves) {
        if (before.endsWith(QChar(name.letter))) {
            leave = name.leave;
            before.chop(1);
            break;
        }
    }
    std::optional<Decimal> original;
    if (!before.isEmpty()) {
        original = ParseDecimal(before);
        if (!original)
            return mark;
    }
    mark.kind = MarkKind::MakeUp;
    mark.score = *makeUp;
    mark.original = original;
    mark.leave = leave;
    return mark;
}

Mark WithMakeUp(const Mark &first, const QString &makeUp)
{
    QString plain = Plain(makeUp);
    if (plain.isEmpty())
        return first;
    if (!plain.contains(u'補')) {
        // The leave before the score: "事75" is "事補75".
        qsizetype at = 0;
        // Moves past leave letters and 假, so "事假75" stops at the 7 and becomes "事假補75"; a bare
        // "75" stops at once and becomes "補75".
        while (at < plain.size() &&
               (plain[at] == u'假' ||
                std::any_of(std::begin(Leaves), std::end(Leaves), [&](const LeaveName &name) {
                    return plain[at] == QChar(name.letter);
                })))
            ++at;
        plain.insert(at, u'補');
    }
    Mark mark = ParseMark(plain);
    // The column may not carry a first score of its own: "52補75" is turned down like any other
    // text that is no make-up, and the cell's mark is kept with the flag set.
    if (mark.kind != MarkKind::MakeUp || mark.original) {
        Mark kept = first;
        kept.flagged = true;
        return kept;
    }
    switch (first.kind) {
    case MarkKind::Score:
        mark.original = first.score;
        break;
    // With "52補75" in the cell and "80" in the column, the result is 80 with first score 52; the
    // 75 is dropped.
    case MarkKind::MakeUp: // the column's make-up is the later one
        mark.original = first.original;
        break;
    case MarkKind::Unknown: // counts 0, as the text alone would
        mark.flagged = true;
        break;
    case MarkKind::Empty:
    case MarkKind::Absent:
    case MarkKind::Excused:
        break;
    }
    return mark;
}

// Kinds other than MakeUp return from the first switch. A make-up's text is then built in order:
// its score, the first score if known, and how its leave counts.
QString DescribeMark(const Mark &mark)
{
    switch (mark.kind) {
    case MarkKind::Empty:
    case MarkKind::Score:
        return {};
    case MarkKind::Absent:
        return classbook::translate("classbook",
                                    "Absent (缺): counts as the scheme says for absence");
    case MarkKind::Excused:
        return classbook::translate("classbook",
                                    "Excused (免): left out, its weight shared among the rest");
    case MarkKind::Unknown:
        return classbook::translate("classbook", "Not a score or a mark: counts 0");
    case MarkKind::MakeUp:
        break;
    }
    QString text =
        classbook::translate("classbook", "Make-up exam (補考) %1").arg(ShortDecimal(mark.score));
    if (mark.original)
        text +=
            classbook::translate("classbook", ", first score %1").arg(ShortDecimal(*mark.original));
    switch (mark.leave) {
    case Leave::None:
        text += classbook::translate("classbook", ": the scheme's make-up rule applies");
        break;
    case Leave::Official:
    case Leave::Bereavement:
        text +=
            classbook::translate("classbook", " for an excused leave: the make-up score counts");
        break;
    case Leave::Personal:
    case Leave::Sick:
        text += classbook::translate(
            "classbook", " for a personal or sick leave: the part above the pass line counts 80%");
        break;
    }
    return text;
}

} // namespace classbook::scheme
