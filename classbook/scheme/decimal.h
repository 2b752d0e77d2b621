// SPDX-License-Identifier: MIT
#pragma once

// The grading scheme's numbers: exact rationals (GMP's mpq_class), so a weighted mean of
// decimals is exact and a rounding decides on the true value, never on a binary neighbour of
// it: 89.665 to two places is 89.67, 2.675 is 2.68. Texts go in and out as plain decimals.

#include <QString>
#include <QStringView>
#include <gmpxx.h>
#include <optional>

namespace classbook::scheme {

using Decimal = mpq_class;

enum class RoundMode {
    HalfUp, // 四捨五入: a half goes away from zero
    Down,   // 無條件捨去: toward zero
    Up,     // 無條件進位: away from zero
};

struct Rounding
{
    RoundMode mode = RoundMode::HalfUp;
    int places = 0; // 0, 1 or 2 in the templates; any from 0 to 10 is accepted
    bool operator==(const Rounding &) const = default;
};

inline constexpr int MaxPlaces = 10;

// value rounded to rounding.places decimals by its mode, exactly.
Decimal Round(const Decimal &value, Rounding rounding);

// A plain decimal in ASCII: an optional sign, digits, an optional point and digits ("89.665",
// "-2", ".5", "7."). Anything else, or more than 30 digits on either side, is no number.
std::optional<Decimal> ParseDecimal(QStringView text);

// The value with exactly `places` decimals, a half rounded away from zero ("89.67", "60.0").
QString FormatDecimal(const Decimal &value, int places);
// The value as short as it is exact, up to maxPlaces decimals, past which it is rounded half
// up ("82.5", "60", "33.3333").
QString ShortDecimal(const Decimal &value, int maxPlaces = 4);

// The square root of x >= 0 to `digits` decimals. An exact root is returned as it is; an
// inexact one as the truncated root plus half a unit of its last place, which lies strictly
// between the truncated and the true root, so any rounding of it to fewer than `digits`
// places is the rounding of the true root.
Decimal SquareRoot(const Decimal &x, int digits = 40);

} // namespace classbook::scheme
