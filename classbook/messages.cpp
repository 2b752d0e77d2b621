// SPDX-License-Identifier: MIT
#include "classbook/messages.h"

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

} // namespace classbook
