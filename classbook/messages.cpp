// SPDX-License-Identifier: MIT
#include "classbook/messages.h"

#include "classbook/table.h"

#include <QByteArray>
#include <QTranslator>
#include <atomic>

namespace classbook {

namespace {

// Turns English source texts into the chosen language and builds the parts of messages that name a
// place in a file or quote its text. Both translate() overloads end in Translate, which takes a
// catalogue, or null for English: one passes the pointer SetLanguage last stored here, the other
// chooses by its argument and leaves this pointer alone. Place, Where and ForbiddenCharacterName
// use the first, so their wording follows SetLanguage.
std::atomic<const QTranslator *> chosen{nullptr};

// The zh_TW catalogue, compiled from the .ts by lrelease into the program's resources. Loaded
// once and never changed, so that translate() may read it from any thread.
const QTranslator *Chinese()
{
    // A local static is initialised once even when threads race here. The translator is never
    // deleted, so a pointer held in chosen cannot dangle.
    static const QTranslator *const catalogue = [] {
        auto *translator = new QTranslator;
        if (!translator->load(QStringLiteral(":/i18n/tallyfen_zh_TW.qm")))
            qFatal("the zh_TW catalogue is missing from the program's resources");
        return translator;
    }();
    return catalogue;
}

} // namespace

void SetLanguage(Language language)
{
    chosen = language == Language::Chinese ? Chinese() : nullptr;
}

Language LanguageFromEnvironment()
{
    // The first of these that is set decides, as for any program's messages.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QByteArray value = qgetenv(name);
        // An empty variable counts as unset: with LC_ALL empty and LANG=zh_TW.UTF-8 the answer is
        // Chinese, but LC_ALL=C ends the search at English.
        if (value.isEmpty())
            continue;
        return value.startsWith("zh") ? Language::Chinese : Language::English;
    }
    return Language::English;
}

namespace {

QString Translate(const QTranslator *translator, const char *context, const char *english)
{
    if (translator) {
        const QString text = translator->translate(context, english);
        // QTranslator returns an empty string for a text it lacks, so an untranslated message
        // appears in English, not blank.
        if (!text.isEmpty())
            return text;
    }
    return QString::fromUtf8(english);
}

} // namespace

QString translate(const char *context, const char *english)
{
    return Translate(chosen.load(), context, english);
}

QString translate(Language language, const char *context, const char *english)
{
    return Translate(language == Language::Chinese ? Chinese() : nullptr, context, english);
}

QString Place(int row, int column)
{
    return classbook::translate("classbook", "row %1, column %2").arg(row).arg(ColumnName(column));
}

QString Where(const QString &fileName, int row, int column)
{
    // The name is escaped before anything is joined to it. Row 0 is left out like a negative one,
    // while column 0 is the first column and is shown.
    QString where = Visible(fileName);
    if (row >= 1 && column >= 0)
        where += classbook::translate("classbook", ": ") + Place(row, column);
    else if (row >= 1)
        where += classbook::translate("classbook", ": row %1").arg(row);
    else if (column >= 0)
        where += classbook::translate("classbook", ": column %1").arg(ColumnName(column));
    return where + classbook::translate("classbook", ": ");
}

namespace {

bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool IsBidiControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

bool IsForbiddenInCell(char32_t c)
{
    return (IsControl(c) && c != u'\t' && c != u'\n' && c != u'\r') || IsBidiControl(c);
}

qsizetype ForbiddenInCellAt(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (IsForbiddenInCell(text[i].unicode())) // none is a surrogate
            return i;
    return -1;
}

QString ForbiddenCharacterName(QStringView text, qsizetype at)
{
    // Here at must be a valid index, never the -1 of ForbiddenInCellAt.
    const QString shown = Visible(text.sliced(at, 1));
    return IsBidiControl(text[at].unicode())
               ? classbook::translate("classbook", "the direction control %1").arg(shown)
               : classbook::translate("classbook", "the control character %1").arg(shown);
}

QString Visible(QStringView text, bool keepLineFeeds)
{
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Two digits suffice because IsControl ends at 0x9F; a tab becomes \x09. Surrogates match
        // neither test, so pairs pass through intact.
        if (IsControl(u) && !(keepLineFeeds && u == u'\n'))
            shown += QStringLiteral("\\x%1").arg(uint(u), 2, 16, QChar(u'0'));
        else if (IsBidiControl(u))
            shown += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QChar(u'0'));
        else
            shown += c;
    }
    return shown;
}

} // namespace classbook
