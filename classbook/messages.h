// SPDX-License-Identifier: MIT
#pragma once

// The language of the class book's messages. Every message is written in English where it is
// made, as translate("classbook", "...") (lupdate collects them into
// tallyfen/translations/tallyfen_zh_TW.ts); the Traditional Chinese comes from the zh_TW
// catalogue built into the program. The window always speaks Traditional Chinese; the command
// line speaks it under a Chinese locale and English elsewhere.

#include <QString>

namespace classbook {

enum class Language { English, Chinese };

// Chooses the language of translate() for the whole program, from any thread.
void SetLanguage(Language language);

// Chinese for a zh_TW, zh_HK or other Chinese locale (LC_ALL, LC_MESSAGES, LANG), else English.
Language LanguageFromEnvironment();

// The English source text (UTF-8) in the current language: as it is, or its zh_TW translation
// in the context (the folder of the code that says it: "classbook" or "tallyfen").
QString translate(const char *context, const char *english);

// The same in the language given, whatever SetLanguage chose.
QString translate(Language language, const char *context, const char *english);

// Where in a spreadsheet file a problem lies, as every reader's message starts:
// "roster.csv: row 3, column B: " or "roster.csv：第 3 列 B 欄：". Row from 1, column from 0
// (shown as its letter); a row or column below 0 is left out.
QString Where(const QString &fileName, int row = -1, int column = -1);

// The place alone: "row 3, column B" or "第 3 列 B 欄".
QString Place(int row, int column);

// Whether c never stands in a cell that is read or pasted: a control character (C0 but the tab,
// line feed and carriage return a cell may hold, DEL, C1) or a bidirectional embedding, override
// or isolate (U+202A-U+202E, U+2066-U+2069), which can clear or retitle a terminal, or show a
// name turned around.
bool IsForbiddenInCell(char32_t c);

// The first character of text that IsForbiddenInCell, as an index, or -1.
qsizetype ForbiddenInCellAt(QStringView text);

// "the control character \x1b", "the direction override \u202e" (in the current language), for
// the character at text[at], which IsForbiddenInCell.
QString ForbiddenCharacterName(QStringView text, qsizetype at);

// The text as a message may show it: every control character (the tab and line breaks too) and
// every bidirectional control written as an escape ("\x1b", "\u202e"), so that what a message
// quotes from a file or a command line is seen, never obeyed by a terminal. keepLineFeeds leaves
// line feeds as they are, for text of several lines.
QString Visible(QStringView text, bool keepLineFeeds = false);

} // namespace classbook
