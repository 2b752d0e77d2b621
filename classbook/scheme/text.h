// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <algorithm>

namespace classbook::scheme {

// The text with full-width forms made plain (NFKC: "８５％" is "85%") and every space gone.
inline QString Plain(const QString &text)
{
    // Most marks are plain ASCII digits already; they need neither pass.
    if (std::all_of(text.begin(), text.end(),
                    [](QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7f; }))
        return text;
    QString plain = text.normalized(QString::NormalizationForm_KC);
    plain.removeIf([](QChar c) { return c.isSpace(); });
    return plain;
}

} // namespace classbook::scheme
