// SPDX-License-Identifier: MIT
#include "runtime/notation.h"

#include <array>
#include <string_view>

namespace runtime {

double NumberOf(const QString &text)
{
    // Reading stops at the first character that cannot continue a number, and none beyond
    // ASCII can but the full-width digits, signs and point, which read as their ASCII forms: a
    // short text is read from a copy of its leading ASCII characters on the stack, without
    // converting it all to UTF-8.
    std::array<char, 64> ascii;
    std::size_t n = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const char a = u < 0x80 ? static_cast<char>(u) : AsciiFormOf(u);
        if (a == 0)
            break;
        if (n == ascii.size())
            return NumberFromText(text.toStdString());
        ascii[n++] = a;
    }
    return NumberFromText(std::string_view(ascii.data(), n));
}

} // namespace runtime
