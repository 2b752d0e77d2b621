// SPDX-License-Identifier: MIT
#include "runtime/numtext/numtext.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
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

// Appends to a NumberText; no text it is given overflows it.
class Out
{
public:
    explicit Out(NumberText &t) : m_t(t) {}

    void Put(char c) { m_t.data[m_t.size++] = c; }
    void Put(std::string_view s)
    {
        for (const char c : s)
            Put(c);
    }
    void Zeros(std::size_t n)
    {
        while (n-- > 0)
            Put('0');
    }

private:
    NumberText &m_t;
};

NumberText Write(double value, bool plain)
{
    NumberText t;
    Out out(t);
    if (std::isnan(value)) {
        out.Put(plain ? "NaN" : " NaN");
        return t;
    }

    if (value < 0)
        out.Put('-');
    else if (!plain)
        out.Put(' ');

    if (std::isinf(value)) {
        out.Put("1E+309");
        return t;
    }
    if (value == 0) {
        out.Put('0');
        return t;
    }

    // A whole number below 1E+15 is its own 15 significant digits.
    const double magnitude = std::fabs(value);
    if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
        char whole[16];
        const auto end =
            std::to_chars(whole, whole + sizeof whole, static_cast<std::uint64_t>(magnitude)).ptr;
        out.Put(std::string_view(whole, static_cast<std::size_t>(end - whole)));
        return t;
    }

    // "d.dddddddddddddde+X": 15 significant digits correctly rounded, and the exponent of the
    // rounded value, so 999999999999999.9 comes out as 1.00000000000000e+15.
    char buf[40];
    const auto written =
        std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 14);
    const std::string_view scientific(buf, static_cast<std::size_t>(written.ptr - buf));
    const std::size_t e = scientific.find('e');

    char digitBuf[16];
    std::size_t n = 0;
    digitBuf[n++] = scientific[0];
    for (const char c : scientific.substr(2, e - 2))
        digitBuf[n++] = c;
    while (n > 1 && digitBuf[n - 1] == '0')
        --n;
    const std::string_view digits(digitBuf, n);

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
                out.Put('0');
            out.Put('.');
            out.Zeros(static_cast<std::size_t>(-exponent - 1));
            out.Put(digits);
        } else {
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out.Put(digits);
                out.Zeros(whole - digits.size());
            } else {
                out.Put(digits.substr(0, whole));
                out.Put('.');
                out.Put(digits.substr(whole));
            }
        }
        return t;
    }

    out.Put(digits[0]);
    if (digits.size() > 1) {
        out.Put('.');
        out.Put(digits.substr(1));
    }
    out.Put(expNegative ? "E-" : "E+");
    out.Put(expDigits);
    return t;
}

// Passes over a number's leading blanks and tabs and its sign; true for a minus.
bool SkipLead(const char *&p, const char *end)
{
    while (p != end && (*p == ' ' || *p == '\t'))
        ++p;
    if (p == end || (*p != '+' && *p != '-'))
        return false;
    return *p++ == '-';
}

// The powers of ten a double holds exactly.
constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A score, a weight or a result: at most 15 significant digits, at most 22 of them after the
// point, and nothing after them that could continue the number (an exponent, or any character
// beyond ASCII). Its value is a whole number divided by a power of ten, both exact doubles,
// and that one division rounds correctly. Any other text is left to the full reading.
std::optional<double> ReadShort(std::string_view text)
{
    const char *p = text.data();
    const char *const end = p + text.size();
    const bool negative = SkipLead(p, end);
    std::uint64_t whole = 0;
    int significant = 0;
    std::size_t afterPoint = 0;
    bool point = false;
    bool anyDigit = false;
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
        if ((whole != 0 || c != '0') && ++significant > 15)
            return std::nullopt;
        whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
        if (point)
            ++afterPoint;
    }
    if (!anyDigit || afterPoint >= std::size(ExactPowersOfTen))
        return std::nullopt;
    if (p != end && (*p == 'E' || *p == 'e' || static_cast<unsigned char>(*p) >= 0x80))
        return std::nullopt;
    const double value = static_cast<double>(whole) / ExactPowersOfTen[afterPoint];
    return negative ? -value : value;
}

} // namespace

double NumberFromText(std::string_view text)
{
    if (const std::optional<double> value = ReadShort(text))
        return *value;

    // What an input method types in full-width mode ("８５", "－．５") reads as ASCII.
    std::string folded;
    if (text.find(kFullWidthLead) != std::string_view::npos) {
        folded = FoldFullWidth(text);
        text = folded;
    }

    const char *p = text.data();
    const char *const end = p + text.size();

    const bool negative = SkipLead(p, end);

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

NumberText HeldTextFromNumber(double value)
{
    return Write(value, false);
}

NumberText HeldPlainTextFromNumber(double value)
{
    return Write(value, true);
}

std::string TextFromNumber(double value)
{
    return std::string(Write(value, false).View());
}

std::string PlainTextFromNumber(double value)
{
    return std::string(Write(value, true).View());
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
