// SPDX-License-Identifier: MIT
// Arbitrary bytes as a field's text: the value read is never NaN, writing it and reading that
// back keeps it to 15 significant digits, and over the characters both grammars share (with the
// full-width digits, signs and point written as ASCII), the C library reads the same value. The
// C library is the independent reference here; the fuzzer never sets a locale, so it works in
// the "C" one.
#include "runtime/numtext/numtext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

double Rounded15(double x)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    return std::strtod(buf, nullptr);
}

// Digits, point, exponent letters, signs and blanks: texts the C library reads with exactly
// the grammar of NumberFromText (no hex, no "inf"/"nan", no other white space).
bool InSharedGrammar(std::string_view text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-' ||
              c == ' ' || c == '\t'))
            return false;
    }
    return true;
}

// The text with U+FF10-FF19, U+FF0B, U+FF0D and U+FF0E (EF BC 90-99, 8B, 8D, 8E) as "0"-"9",
// "+", "-" and ".".
std::string AsciiForms(std::string_view text)
{
    std::string ascii;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto last = i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0;
        if (text.substr(i, 2) == "\xEF\xBC" &&
            ((last >= 0x90 && last <= 0x99) || last == 0x8B || last == 0x8D || last == 0x8E)) {
            ascii += static_cast<char>(last - 0x60);
            i += 2;
        } else {
            ascii += text[i];
        }
    }
    return ascii;
}

[[noreturn]] void Fail(const char *what, std::string_view text, double got, double expected)
{
    std::fprintf(stderr, "%s: text \"%.*s\" gave %.17g, expected %.17g\n", what,
                 static_cast<int>(text.size() > 200 ? 200 : text.size()), text.data(), got,
                 expected);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const double value = runtime::NumberFromText(text);
    if (std::isnan(value))
        Fail("NaN read", text, value, 0);

    const double rounded = Rounded15(value);
    for (const std::string &written :
         {runtime::TextFromNumber(value), runtime::PlainTextFromNumber(value)}) {
        const double reread = runtime::NumberFromText(written);
        if (reread != rounded)
            Fail("written text read back differently", written, reread, rounded);
    }

    if (const std::string ascii = AsciiForms(text); InSharedGrammar(ascii)) {
        const double expected = std::strtod(ascii.c_str(), nullptr);
        if (value != expected)
            Fail("differs from the C library", text, value, expected);
    }
    return 0;
}
