// SPDX-License-Identifier: MIT
#pragma once

// Conversions between the texts of the fields and the doubles the handlers compute with.
// Standard library only and independent of the user's locale: "." is the one decimal
// separator everywhere.
//
// Reading (NumberFromText)
//   Leading blanks (space, tab) are skipped. Then an optional sign ("+" or "-"), digits with
//   at most one ".", and an optional exponent ("E" or "e", an optional sign, at least one
//   digit) are read; reading stops at the first character that cannot continue the number.
//   A text with no digit before any exponent ("", "-", ".", "abc", "百分比", "nan", "inf")
//   reads as 0; ".5" reads as 0.5, "0x10" as 0, "1e" as 1, "30%" as 30. The value is the
//   double nearest the decimal number read, however many digits it has. A magnitude beyond the
//   double range reads as infinity with its sign (the IEEE rounding of such a value); one no
//   larger than half the smallest subnormal reads as zero.
//   The full-width digits, signs and point an input method types in full-width mode (U+FF10 to
//   U+FF19, U+FF0B, U+FF0D, U+FF0E) read as their ASCII forms wherever the grammar takes those:
//   "８５" reads as 85, "３０％" as 30, "．５" as 0.5, "－３" as -3, "1E＋３" as 1000. No other
//   character is read so: a full-width blank, "Ｅ" or comma is no part of a number.
//
// Writing (TextFromNumber, PlainTextFromNumber)
//   At most 15 significant digits, rounded to nearest; no trailing zeros, no point for whole
//   values, no grouping. Magnitudes from 1E-04 up to below 1E+15 (after rounding) are written
//   out in full; others in exponent form: the mantissa's digits with a point after the first
//   one, "E", the exponent's sign and at least two digits (" 1E+15", " 1.5E-07", "-2E+300").
//   Infinity is written " 1E+309" / "-1E+309": the first power of ten beyond the double range,
//   which reads back as infinity. A NaN (arithmetic such as infinity minus infinity) is
//   written " NaN", a text holding no number, which reads back as 0 like any other.
//   Negative zero is written as zero.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace runtime {

// The value of the number at the start of the text (UTF-8).
double NumberFromText(std::string_view text);

// The ASCII character NumberFromText reads a code point as when it is a full-width digit, sign
// or point (U+FF10-FF19, U+FF0B, U+FF0D, U+FF0E: "0"-"9", "+", "-", "."); 0 for any other.
constexpr char AsciiFormOf(char32_t c)
{
    const bool form = (c >= 0xFF10 && c <= 0xFF19) || c == 0xFF0B || c == 0xFF0D || c == 0xFF0E;
    return form ? static_cast<char>(c - 0xFEE0) : 0;
}

// The text of a double with a sign slot: " 9", " 26.4", " .5", "-85.5", " 0".
std::string TextFromNumber(double value);

// The same digits without the sign slot for values >= 0, and with a zero before the point
// below 1: "85.5", "0.5", "-0.25", "0".
std::string PlainTextFromNumber(double value);

// TextFromNumber's and PlainTextFromNumber's texts held in place, for a caller that makes its
// own string of them: no allocation on the way. Every such text is ASCII and fits.
struct NumberText
{
    char data[24];
    std::size_t size = 0;

    std::string_view View() const { return {data, size}; }
};
NumberText HeldTextFromNumber(double value);
NumberText HeldPlainTextFromNumber(double value);

// The largest whole number not greater than the value: 849.99 -> 849, -0.5 -> -1.
double FloorNumber(double value);

// An opaque colour, as written #RRGGBB.
struct Colour
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    friend constexpr bool operator==(const Colour &, const Colour &) = default;
};

// An opaque colour from three components 0..255; components outside are clamped.
constexpr Colour ColourFromRgb(int red, int green, int blue)
{
    auto clamp = [](int c) { return static_cast<std::uint8_t>(c < 0 ? 0 : (c > 255 ? 255 : c)); };
    return Colour{clamp(red), clamp(green), clamp(blue)};
}

// From 0xRRGGBB, the way the design tables write colours.
constexpr Colour ColourFromHex(std::uint32_t rgb)
{
    return Colour{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                  static_cast<std::uint8_t>(rgb)};
}

// "#RRGGBB", upper-case hex digits.
std::string HexFromColour(Colour colour);

} // namespace runtime
