// SPDX-License-Identifier: MIT
#include "classbook/scheme/decimal.h"

namespace classbook::scheme {

namespace {

// The exponent must not be negative: the cast to unsigned would make it enormous.
mpz_class PowerOfTen(int exponent)
{
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, static_cast<unsigned long>(exponent));
    return p;
}

} // namespace

// Works on the magnitude and restores the sign last, so both signs round alike: -2.5 half up is
// -3. For 89.665 to two places, 8966.5 splits into 8966 and a rest of 1/2, giving 8967/100.
Decimal Round(const Decimal &value, Rounding rounding)
{
    const mpz_class scale = PowerOfTen(rounding.places);
    const Decimal scaled = abs(value) * scale;
    mpz_class whole;
    mpz_fdiv_q(whole.get_mpz_t(), scaled.get_num_mpz_t(), scaled.get_den_mpz_t());
    const Decimal rest = scaled - whole;
    switch (rounding.mode) {
    case RoundMode::HalfUp:
        if (rest * 2 >= 1)
            whole += 1;
        break;
    case RoundMode::Down:
        break;
    case RoundMode::Up:
        if (rest > 0)
            whole += 1;
        break;
    }
    Decimal result(whole, scale);
    result.canonicalize();
    return sgn(value) < 0 ? Decimal(-result) : result;
}

// Reads sign, digits, point and digits in turn; whatever stops the scan before the end makes the
// text no number, full-width digits and spaces included.
std::optional<Decimal> ParseDecimal(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    std::string whole, fraction;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
        whole += char(text[i++].unicode());
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            fraction += char(text[i++].unicode());
    }
    // A sign or a point alone has no digits and is refused.
    if (i != text.size() || (whole.empty() && fraction.empty()) || whole.size() > 30 ||
        fraction.size() > 30)
        return std::nullopt;
    // "12.5" becomes 125 over 10. The explicit base 10 keeps a leading zero from being read as an
    // octal prefix.
    const mpz_class digits((whole.empty() ? std::string("0") : whole) + fraction, 10);
    Decimal value(digits, PowerOfTen(int(fraction.size())));
    value.canonicalize();
    if (negative)
        value = -value;
    return value;
}

QString FormatDecimal(const Decimal &value, int places)
{
    const Decimal rounded = Round(value, {RoundMode::HalfUp, places});
    const Decimal scaled = abs(rounded) * PowerOfTen(places);
    const mpz_class digits = scaled.get_num() / scaled.get_den(); // exact after the rounding
    QString text = QString::fromStdString(digits.get_str());
    if (places > 0) {
        // Pads so that a digit stands before the point: 0.05 to two places has the digits "5",
        // padded to "005", then "0.05".
        if (text.size() <= places)
            text.prepend(QString(places - text.size() + 1, u'0'));
        text.insert(text.size() - places, u'.');
    }
    // The sign comes from the rounded value, so -0.004 to two places reads "0.00".
    if (sgn(rounded) < 0)
        text.prepend(u'-');
    return text;
}

QString ShortDecimal(const Decimal &value, int maxPlaces)
{
    // The first count of places at which cutting off loses nothing is the shortest exact form.
    for (int places = 0; places < maxPlaces; ++places) {
        if (Round(value, {RoundMode::Down, places}) == value)
            return FormatDecimal(value, places);
    }
    return FormatDecimal(value, maxPlaces);
}

Decimal SquareRoot(const Decimal &x, int digits)
{
    if (sgn(x) <= 0)
        return 0;
    // floor(sqrt(floor(z))) == floor(sqrt(z)) for z >= 0, so the root of the whole part of
    // x * 10^(2 digits) is the root truncated to `digits` places.
    const mpz_class scale = PowerOfTen(digits);
    const mpz_class lifted = x.get_num() * scale * scale;
    mpz_class whole, rest;
    mpz_fdiv_qr(whole.get_mpz_t(), rest.get_mpz_t(), lifted.get_mpz_t(), x.get_den_mpz_t());
    mpz_class root, remainder;
    mpz_sqrtrem(root.get_mpz_t(), remainder.get_mpz_t(), whole.get_mpz_t());
    Decimal result(root, scale);
    // The half unit records that the root was inexact. Without it, a root just above 7 could be
    // cut to exactly 7, and rounding up would leave it there instead of giving 8.
    if (rest != 0 || remainder != 0)
        result += Decimal(1, 2 * scale);
    result.canonicalize();
    return result;
}

} // namespace classbook::scheme
