// SPDX-License-Identifier: MIT
// Any bytes as a scheme file, and as marks (a make-up column's too) down the scheme: a file is
// refused with a message or read into a scheme that compiles, writes back to the same scheme and
// evaluates without fault; nothing crashes or hangs.

#include "classbook/scheme/compute.h"
#include "classbook/scheme/schemefile.h"

#include <QByteArray>
#include <QString>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace classbook::scheme;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const std::optional<Scheme> scheme = SchemeFromJson(bytes, QStringLiteral("f"), &error);
    if (!scheme) {
        if (error.isEmpty())
            std::abort();
    } else {
        const std::optional<Scheme> back =
            SchemeFromJson(SchemeToJson(*scheme), QStringLiteral("f"), &error);
        if (!back || !(*back == *scheme))
            std::abort();
        const std::optional<Compiled> compiled = Compile(*scheme, &error);
        if (!compiled)
            std::abort();
        std::vector<Mark> marks;
        for (size_t i = 0; i < compiled->items.size(); ++i)
            marks.push_back(ParseMark(QString::number(i * 7 % 101)));
        Evaluate(*compiled, marks, 1);
    }
    // The same bytes as the marks of a one-item scheme.
    Scheme one;
    one.name = QStringLiteral("x");
    one.root.id = QStringLiteral("r");
    one.root.name = QStringLiteral("r");
    one.root.category = true;
    Node item;
    item.id = QStringLiteral("i");
    item.name = QStringLiteral("i");
    item.adjustments = {{AdjustKind::SquareRootTimesTen, 1, 0, {}}};
    one.root.children.push_back(item);
    one.itemRounding = Rounding{RoundMode::HalfUp, 2};
    const std::optional<Compiled> compiled = Compile(one, &error);
    const Mark mark = ParseMark(QString::fromUtf8(bytes));
    DescribeMark(mark);
    Evaluate(*compiled, {&mark, 1}, 0);
    // And as a make-up column's text beside a first score, and beside the mark itself.
    for (const Mark &first : {ParseMark(QStringLiteral("52")), mark}) {
        const Mark withMakeUp = WithMakeUp(first, QString::fromUtf8(bytes));
        DescribeMark(withMakeUp);
        Evaluate(*compiled, {&withMakeUp, 1}, 0);
    }
    return 0;
}
