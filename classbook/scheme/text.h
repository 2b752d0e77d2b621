// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

namespace classbook::scheme {

// The text with full-width forms made plain (NFKC: "８５％" is "85%") and every space gone.
inline QString Plain(const QString &text)
{
    QString plain = text.normalized(QString::NormalizationForm_KC);
    plain.removeIf([](QChar c) { return c.isSpace(); });
    return plain;
}

} // namespace classbook::scheme
