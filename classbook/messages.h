// SPDX-License-Identifier: MIT
#pragma once

// The language of the class book's messages. The window always speaks Traditional Chinese;
// the command line speaks it under a Chinese locale and English elsewhere. Every message is
// written in both, side by side, where it is made.

#include <QString>

namespace classbook {

enum class Language { English, Chinese };

void SetLanguage(Language language);
Language CurrentLanguage();

// Chinese for a zh_TW, zh_HK or other Chinese locale (LC_ALL, LC_MESSAGES, LANG), else English.
Language LanguageFromEnvironment();

// The message in the current language; both texts are UTF-8.
QString Say(const char *english, const char *chinese);

} // namespace classbook
