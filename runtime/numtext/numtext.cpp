// SPDX-License-Identifier: MIT
#include "runtime/numtext/numtext.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace runtime {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The full-width forms AsciiFormOf reads lie in U+FF00-FF3F, which UTF-8 writes EF BC 80-BF.
constexpr std::string_view kFullWidthLead = "\xEF\xBC";

// The text with each full-width digit, sign and point replaced by its ASCII form.
std::string FoldFullWidth(std::string_view text)
{
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char ascii = 0;
        if (text.substr(i, 2) == kFullWidthLead && i + 2 < text.size()) {
            const auto last = static_cast<unsigned char>(text[i + 2]);
            if (last >= 0x80 && last <= 0xBF)
                ascii = AsciiFormOf(0xFF00 + (last - 0x80));
        }
        if (ascii != 0) {
            folded += ascii;
            i += 2;
        } else {
            folded += text[i];
        }
    }
    return folded;
}

// Every halfway point between two doubles has at most 767 significant digits, so keeping this
// many and standing in for the rest with one nonzero digit rounds as the full text would.
constexpr std::size_t kMaxSignificantDigits = 800;

// Beyond these decimal exponents of the first significant digit the value is far outside the
// double range (about 1.8E+308 down to 4.9E-324) in either direction.
constexpr std::int64_t kExponentLimit = 400;

// Caps an exponent literal long before it could overflow; anything this large is decided by
// kExponentLimit anyway.
constexpr std::int64_t kExponentCap = 1'000'000'000;

std::string Write(double value, bool plain)
{
    if (std::isnan(value))
        return plain ? "NaN" : " NaN";

    std::string text;
    if (value < 0)
        text = "-";
    else if (!plain)
        text = " ";

    if (std::isinf(value))
        return text + "1E+309";
    if (value == 0)
        return text + "0";

    // "d.dddddddddddddde+X": 15 significant digits correctly rounded, and the exponent of the
    // rounded value, so 999999999999999.9 comes out as 1.00000000000000e+15.
    char buf[40];
    const auto written =
        std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view scientific(buf, static_cast<std::size_t>(written.ptr - buf));
    const std::size_t e = scientific.find('e');

    std::string digits(1, scientific[0]);
    digits += scientific.substr(2, e - 2);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    // Always a sign and at least two digits, as with %e.
    const bool expNegative = scientific[e + 1] == '-';
    const std::string_view expDigits = scientific.substr(e + 2);
    int exponent = 0;
    std::from_chars(expDigits.data(), expDigits.data() + expDigits.size(), exponent);
    if (expNegative)
        exponent = -exponent;

    if (exponent >= -4 && exponent <= 14) {
        if (exponent < 0) {
            if (plain)
                text += '0';
            text += '.';
            text.append(static_cast<std::size_t>(-exponent - 1), '0');
            text += digits;
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                text += digits;
                text.append(whole - digits.size(), '0');
            } else {
                text.append(digits, 0, whole);
                text += '.';
                text.append(digits, whole);
            }
        }
        return text;
    }

    text += digits[0];
    if (digits.size() > 1) {
        text += '.';
        text.append(digits, 1);
    }
    text += expNegative ? "E-" : "E+";
    text += expDigits;
    return text;
}

} // namespace

double NumberFromText(std::string_view text)
{
    // What an input method types in full-width mode ("８５", "－．５") reads as ASCII.
    std::string folded;
    if (text.find(kFullWidthLead) != std::string_view::npos) {
        folded = FoldFullWidth(text);
        text = folded;
    }

    const char *p = text.data();
    const char *const end = p + text.size();

    while (p != end && (*p == ' ' || *p == '\t'))
        ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }

    // The significant digits (leading zeros dropped), and the decimal exponent of the first:
    // it starts at -1 (a digit right after the point), becomes 0 at a first digit before the
    // point and grows with each further one there, and drops by one for each zero after the
    // point that comes before any significant digit.
    std::string digits;
    bool dropped = false; // a nonzero digit beyond kMaxSignificantDigits
    bool anyDigit = false;
    bool point = false;
    std::int64_t firstExponent = -1;
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '.') {
            if (point)
                break;
            point = true;
            continue;
        }
        if (!IsDigit(c))
            break;
        anyDigit = true;
        if (digits.empty()) {
            if (c == '0') {
                if (point)
                    --firstExponent;
                continue;
            }
            if (!point)
                firstExponent = 0;
        } else if (!point) {
            ++firstExponent;
        }
        if (digits.size() < kMaxSignificantDigits)
            digits += c;
        else if (c != '0')
            dropped = true;
    }
    if (!anyDigit)
        return 0;

    if (p != end && (*p == 'E' || *p == 'e')) {
        const char *q = p + 1;
        bool expNegative = false;
        if (q != end && (*q == '+' || *q == '-')) {
            expNegative = *q == '-';
            ++q;
        }
        if (q != end && IsDigit(*q)) {
            std::int64_t exponent = 0;
            for (; q != end && IsDigit(*q); ++q) {
                if (exponent < kExponentCap)
                    exponent = exponent * 10 + (*q - '0');
            }
            firstExponent += expNegative ? -exponent : exponent;
        }
    }

    const double zero = negative ? -0.0 : 0.0;
    const double infinity = negative ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    if (digits.empty())
        return zero;
    if (firstExponent > kExponentLimit)
        return infinity;
    if (firstExponent < -kExponentLimit)
        return zero;

    // "d.ddd…e±X", the only shape handed to from_chars: no sign, no "inf", no hex.
    std::string normal;
    normal.reserve(digits.size() + 12);
    normal += digits[0];
    if (digits.size() > 1) {
        normal += '.';
        normal.append(digits, 1);
        if (dropped)
            normal += '1';
    }
    normal += 'e';
    char expBuf[8];
    const auto expEnd = std::to_chars(expBuf, expBuf + sizeof expBuf, firstExponent).ptr;
    normal.append(expBuf, expEnd);

    double value = 0;
    const auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        return firstExponent > 0 ? infinity : zero;
    return negative ? -value : value;
}

std::string TextFromNumber(double value)
{
    return Write(value, false);
}

std::string PlainTextFromNumber(double value)
{
    return Write(value, true);
}

double FloorNumber(double value)
{
    return std::floor(value);
}

std::string HexFromColour(Colour colour)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = "#";
    for (const std::uint8_t c : {colour.red, colour.green, colour.blue}) {
        text += kHex[c >> 4];
        text += kHex[c & 0xF];
    }
    return text;
}

} // namespace runtime
