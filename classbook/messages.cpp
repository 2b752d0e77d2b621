// SPDX-License-Identifier: MIT
#include "classbook/messages.h"

#include "classbook/table.h"

#include <QByteArray>
#include <atomic>

namespace classbook {

namespace {
std::atomic<Language> current{Language::English};
}

void SetLanguage(Language language)
{
    current = language;
}

Language CurrentLanguage()
{
    return current;
}

Language LanguageFromEnvironment()
{
    // The first of these that is set decides, as for any program's messages.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        if (value.isEmpty())
            continue;
        return value.startsWith("zh") ? Language::Chinese : Language::English;
    }
    return Language::English;
}

QString Say(const char *english, const char *chinese)
{
    return QString::fromUtf8(current == Language::Chinese ? chinese : english);
}

QString Where(const QString &fileName, int row, int column)
{
    const bool zh = current == Language::Chinese;
    QString where = fileName;
    if (row >= 1 && column >= 0)
        where += zh ? QStringLiteral("：第 %1 列 %2 欄").arg(row).arg(ColumnName(column))
                    : QStringLiteral(": row %1, column %2").arg(row).arg(ColumnName(column));
    else if (row >= 1)
        where += zh ? QStringLiteral("：第 %1 列").arg(row) : QStringLiteral(": row %1").arg(row);
    else if (column >= 0)
        where += zh ? QStringLiteral("：%1 欄").arg(ColumnName(column))
                    : QStringLiteral(": column %1").arg(ColumnName(column));
    return where + (zh ? QStringLiteral("：") : QStringLiteral(": "));
}

} // namespace classbook
