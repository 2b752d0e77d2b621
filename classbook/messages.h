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

// Where in a spreadsheet file a problem lies, as every reader's message starts:
// "roster.csv: row 3, column B: " or "roster.csv：第 3 列 B 欄：". Row from 1, column from 0
// (shown as its letter); a row or column below 0 is left out.
QString Where(const QString &fileName, int row = -1, int column = -1);

} // namespace classbook
