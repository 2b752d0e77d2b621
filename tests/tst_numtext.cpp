// SPDX-License-Identifier: MIT
#include "runtime/numtext/numtext.h"

#include <QTest>
#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace runtime;

// Checks the reading, writing and flooring of numbers and the writing of colours, partly against
// tables of literal results and partly against the C library on generated input. Qt Test fills a
// table from each slot ending in _data, then runs the slot of the same name without that ending
// once per row. The generated tests draw from a 64-bit seed and print it when they fail, so a
// failing run can be repeated. The process locale is the state they share: the C library
// references hold only in the "C" locale, so the one test that changes it has to put it back.
Q_DECLARE_METATYPE(runtime::Colour)

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Seventeen significant digits tell any two different doubles apart, so a failure message never
// prints two unequal numbers as the same text.
QByteArray Show(double v)
{
    return QByteArray::number(v, 'g', 17);
}

// The C library's reading and writing, as an independent reference. Only valid while the "C"
// locale is set, which initTestCase() does.
double Strtod(const std::string &text)
{
    return std::strtod(text.c_str(), nullptr);
}

// x rounded to 15 significant digits.
double Rounded15(double x)
{
    // The format gives one digit before the point and 14 after it, 15 in all: 2.0 / 3 becomes
    // 6.66666666666667e-01. Values near DBL_MAX can round up past the range, and then the result
    // is infinity.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x);
    return Strtod(buf);
}

std::uint64_t SeedFromEnvironment()
{
    // Base 0 lets the variable hold a decimal number or a hexadecimal one with 0x. A leading 0
    // alone makes it octal.
    if (const char *s = std::getenv("NUMTEXT_SEED"))
        return std::strtoull(s, nullptr, 0);
    // One draw gives 32 bits, so two are joined. The first is widened before the shift, because
    // shifting a 32-bit value by 32 is undefined.
    return (std::uint64_t{std::random_device{}()} << 32) | std::random_device{}();
}

// Restores the "C" locale however a test function leaves.
struct LocaleGuard
{
    ~LocaleGuard() { std::setlocale(LC_ALL, "C"); }
};

} // namespace

// Qt Test finds the tests through the private slots and runs them in the order declared here, with
// initTestCase() before the others. A new test has to be declared in this section, and its table
// function must carry the same name plus _data.
class TstNumtext : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readsNumber_data();
    void readsNumber();
    void readingRoundsLikeExactArithmetic();
    void shortTextsReadAsTheCLibraryReadsThem();

    void writesText_data();
    void writesText();
    void writtenTextReadsBack_data();
    void writtenTextReadsBack();
    void roundTripKeepsFifteenDigits_data();
    void roundTripKeepsFifteenDigits();

    void ignoresLocale_data();
    void ignoresLocale();

    void floorsNumber_data();
    void floorsNumber();
    void writesColour_data();
    void writesColour();
};

void TstNumtext::initTestCase()
{
    // A failure here keeps the other tests from running, which is right because their references
    // would mean nothing in another locale.
    QVERIFY(std::setlocale(LC_ALL, "C"));
}

// The rows fix the reading rule: skip leading blanks, take the longest start of the text that
// forms a number, ignore the rest, and give 0 when no number starts there.
void TstNumtext::readsNumber_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<double>("expected");

    QTest::newRow("percent sign stops the number") << QByteArray("10%") << 10.0;
    QTest::newRow("percent sign after two digits") << QByteArray("30%") << 30.0;
    QTest::newRow("empty text") << QByteArray("") << 0.0;
    QTest::newRow("text in another script") << QByteArray("百分比") << 0.0;
    QTest::newRow("leading space") << QByteArray(" 9") << 9.0;
    QTest::newRow("negative with fraction") << QByteArray("-85.5") << -85.5;

    QTest::newRow("only a blank") << QByteArray(" ") << 0.0;
    QTest::newRow("lone minus") << QByteArray("-") << 0.0;
    QTest::newRow("lone plus") << QByteArray("+") << 0.0;
    QTest::newRow("lone point") << QByteArray(".") << 0.0;
    QTest::newRow("leading plus") << QByteArray("+7") << 7.0;
    QTest::newRow("point before the digits") << QByteArray(".5") << 0.5;
    QTest::newRow("minus and point before the digits") << QByteArray("-.25") << -0.25;
    QTest::newRow("point after the digits") << QByteArray("5.") << 5.0;
    QTest::newRow("second point stops the number") << QByteArray("1.2.3") << 1.2;
    // Only one sign is taken and a digit or point must follow it directly, so this row and the
    // next give 0, not -5.
    QTest::newRow("two signs read nothing") << QByteArray("--5") << 0.0;
    QTest::newRow("blank between sign and digits") << QByteArray("- 5") << 0.0;
    QTest::newRow("comma is no decimal separator") << QByteArray("1,5") << 1.0;
    QTest::newRow("blank ends the digits") << QByteArray("1 000") << 1.0;

    QTest::newRow("tab before a number") << QByteArray("\t42") << 42.0;
    QTest::newRow("spaces and tabs mixed") << QByteArray(" \t \t3") << 3.0;
    // Only spaces and tabs count as blanks. strtod() would skip the newline and read 3, so it is
    // no reference for this row.
    QTest::newRow("newline is not a blank") << QByteArray("\n3") << 0.0;
    // The literal is split because a hex escape takes in every hex digit that follows: written as
    // one piece, the 3 would become part of the escape.
    QTest::newRow("no-break space is not a blank") << QByteArray("\xC2\xA0"
                                                                 "3")
                                                   << 0.0;
    QTest::newRow("right-to-left mark before digits") << QByteArray("\xE2\x80\x8F"
                                                                    "85")
                                                      << 0.0;

    // What an input method types in full-width mode.
    QTest::newRow("full-width digits") << QByteArray("８５") << 85.0;
    QTest::newRow("full-width digits before a full-width percent sign")
        << QByteArray("３０％") << 30.0;
    QTest::newRow("full-width point first") << QByteArray("．５") << 0.5;
    QTest::newRow("full-width minus") << QByteArray("－３") << -3.0;
    QTest::newRow("full-width plus") << QByteArray("＋７") << 7.0;
    QTest::newRow("full-width and ASCII forms mixed") << QByteArray("1２.５") << 12.5;
    // The sign and digits of an exponent may be full-width, but the letter itself must be ASCII,
    // as the row with a full-width letter shows.
    QTest::newRow("full-width exponent sign and digits") << QByteArray("1E－３") << 0.001;
    QTest::newRow("second full-width point stops the number") << QByteArray("1．2．3") << 1.2;
    QTest::newRow("full-width exponent letter stops the number") << QByteArray("1Ｅ3") << 1.0;
    QTest::newRow("full-width blank is not a blank") << QByteArray("\u3000"
                                                                   "5")
                                                     << 0.0;
    QTest::newRow("full-width comma is no decimal separator") << QByteArray("１，５") << 1.0;
    // In UTF-8 the full-width solidus ends in the byte 8F, just below the 90 of full-width zero,
    // and the colon in the next row ends in 9A, just above the 99 of full-width nine. The two rows
    // catch a digit range that is one too wide at either end.
    QTest::newRow("full-width solidus after the point is no digit") << QByteArray("１／２") << 1.0;
    QTest::newRow("full-width colon after the nine is no digit") << QByteArray("９：") << 9.0;
    // A full-width form takes three bytes and this text ends after two, so the reader has to check
    // the remaining length before it looks at the third.
    QTest::newRow("full-width form cut short") << QByteArray("8\xEF\xBC") << 8.0;
    QTest::newRow("full-width lead bytes before a digit") << QByteArray("\xEF\xBC"
                                                                        "5")
                                                          << 0.0;

    QTest::newRow("exponent") << QByteArray("2E3") << 2000.0;
    QTest::newRow("lower-case exponent with minus") << QByteArray("25e-1") << 2.5;
    QTest::newRow("exponent with plus") << QByteArray("1.5e+2") << 150.0;
    QTest::newRow("letter after the exponent stops") << QByteArray("2E3x") << 2000.0;
    // An exponent letter counts only when digits follow it, with or without a sign. Otherwise the
    // number ends before the letter and keeps its value, here 1.
    QTest::newRow("exponent letter without digits") << QByteArray("1e") << 1.0;
    QTest::newRow("exponent sign without digits") << QByteArray("1e+") << 1.0;
    QTest::newRow("exponent after a lone point") << QByteArray(".e5") << 0.0;
    QTest::newRow("exponent without mantissa") << QByteArray("e5") << 0.0;
    // A zero mantissa stays zero whatever the exponent, so the overflow decision must not rest on
    // the exponent alone.
    QTest::newRow("zero with a huge exponent") << QByteArray("0e99999") << 0.0;

    // strtod() accepts nan, inf and infinity, and reads 0x10 as 16. This reader knows none of
    // these forms, so generated texts compared with strtod() must not contain them.
    QTest::newRow("nan is a word") << QByteArray("nan") << 0.0;
    QTest::newRow("inf is a word") << QByteArray("inf") << 0.0;
    QTest::newRow("signed infinity is a word") << QByteArray("-infinity") << 0.0;
    QTest::newRow("hex prefix reads the zero") << QByteArray("0x10") << 0.0;
    // The comparison treats 0.0 and -0.0 as equal, so this row does not check the sign.
    // shortTextsReadAsTheCLibraryReadsThem() does.
    QTest::newRow("negative zero") << QByteArray("-0") << 0.0;

    QTest::newRow("overflow to infinity") << QByteArray("1e400") << kInf;
    QTest::newRow("negative overflow to infinity") << QByteArray("-1e400") << -kInf;
    QTest::newRow("underflow to zero") << QByteArray("1e-400") << 0.0;
    QTest::newRow("largest double") << QByteArray("1.7976931348623157e308") << DBL_MAX;
    // The limit lies halfway between DBL_MAX and 2^1024, at about 1.79769313486231581e308. This
    // text is just below it and rounds down to DBL_MAX; the next row is just above it and becomes
    // infinity.
    QTest::newRow("just below the overflow halfway point")
        << QByteArray("1.7976931348623158e308") << DBL_MAX;
    QTest::newRow("just above the overflow halfway point")
        << QByteArray("1.7976931348623159e308") << kInf;
    QTest::newRow("smallest normal") << QByteArray("2.2250738585072014e-308") << DBL_MIN;
    QTest::newRow("subnormal") << QByteArray("1e-310") << 1e-310;
    QTest::newRow("negative subnormal") << QByteArray("-1e-310") << -1e-310;
    QTest::newRow("smallest subnormal")
        << QByteArray("4.9e-324") << std::numeric_limits<double>::denorm_min();
    // Half the smallest subnormal is about 2.47032822920623272e-324. A text above that rounds up
    // to the subnormal, and one below it, as in the next row, rounds to zero.
    QTest::newRow("just above half the smallest subnormal")
        << QByteArray("2.4703282292062328e-324") << std::numeric_limits<double>::denorm_min();
    QTest::newRow("just below half the smallest subnormal")
        << QByteArray("2.4703282292062327e-324") << 0.0;

    QTest::newRow("30,000 digits overflow") << QByteArray(30000, '9') << kInf;
    // The digits alone stand for 10^29999, far beyond a double, yet the exponent brings the value
    // back to 1. Range can be judged only after digits and exponent are combined.
    QTest::newRow("30,000 digits brought back by the exponent")
        << "1" + QByteArray(29999, '0') + "e-29999" << 1.0;
    QTest::newRow("long run of leading zeros then digits") << QByteArray(30000, '0') + "42" << 42.0;
    // The digits after the zeros are worth 1.25e-30001, and the exponent 30001 lifts them to 1.25.
    // Zeros after the point must therefore still be counted, even though they are not significant
    // digits.
    QTest::newRow("long run of zeros after the point then digits")
        << "0." + QByteArray(30000, '0') + "125e30001" << 1.25;
    QTest::newRow("leading zeros cancel a large exponent")
        << "0." + QByteArray(500, '0') + "1e501" << 1.0;
    // Such an exponent fits no integer type, so it has to be capped while it is read. If it
    // wrapped around, the result could be any number.
    QTest::newRow("exponent with thousands of digits") << "1e" + QByteArray(5000, '9') << kInf;
    QTest::newRow("negative exponent with thousands of digits")
        << "1e-" + QByteArray(5000, '9') << 0.0;
    // Leading zeros add nothing to the exponent, so a cap must go by its value and not by its
    // number of digits: this is 1e2.
    QTest::newRow("exponent with thousands of leading zeros")
        << "1e" + QByteArray(5000, '0') + "2" << 100.0;

    // 1 + 2^-53 is halfway between 1 and the next double: even rounding goes down, and any
    // nonzero digit after it, however far away, goes up.
    const QByteArray half = "1.00000000000000011102230246251565404236316680908203125";
    QTest::newRow("exact halfway rounds to even") << half << 1.0;
    // Dropping the far digits without noting that one of them is nonzero would make this look like
    // the exact tie above and give 1.
    QTest::newRow("digit a thousand places past halfway rounds up")
        << half + QByteArray(1000, '0') + "1" << std::nextafter(1.0, 2.0);
}

void TstNumtext::readsNumber()
{
    QFETCH(QByteArray, text);
    QFETCH(double, expected);
    const double actual = NumberFromText(std::string_view(text.constData(), text.size()));
    // QCOMPARE compares doubles with a tolerance, which would hide an error in the last bits. The
    // exact comparison also works for the infinite rows.
    QVERIFY2(actual == expected, (Show(actual) + " != " + Show(expected)).constData());
}

// The exact midpoints between neighbouring doubles, written out in full (up to ~750 significant
// digits), then cut short or nudged up by a digit far beyond the kept ones. The C library reads
// such texts correctly rounded and is the reference.
void TstNumtext::readingRoundsLikeExactArithmetic()
{
    // A double has 53 significant bits and the midpoint of two neighbours needs one more.
    if (std::numeric_limits<long double>::digits < 54)
        QSKIP("long double cannot hold a midpoint between doubles");

    const std::uint64_t seed = SeedFromEnvironment();
    std::mt19937_64 random(seed);
    // These take the first rounds and cover the edges: the midpoint after 0.0 is half the smallest
    // subnormal, and the one after DBL_MAX is the overflow limit.
    const double fixed[] = {0.0, std::numeric_limits<double>::denorm_min(), DBL_MIN, 1.0, DBL_MAX};

    for (int i = 0; i < 20000; ++i) {
        double x;
        if (i < int(std::size(fixed))) {
            x = fixed[i];
        } else {
            // The mask clears the sign bit, so x is not negative and nextafter() towards infinity
            // moves away from zero. The sign is put on the text later.
            std::uint64_t bits = random() & 0x7FFF'FFFF'FFFF'FFFF;
            // Clearing the exponent bits as well gives a subnormal. Random bits alone would do so
            // in only about one of 2048 draws.
            if (i % 10 == 0)
                bits &= 0x000F'FFFF'FFFF'FFFF; // subnormal
            std::memcpy(&x, &bits, sizeof x);
            if (!std::isfinite(x))
                continue;
        }
        const double next = std::nextafter(x, kInf);
        // The neighbour above DBL_MAX is infinity, which has no midpoint. 2^1024, the value that
        // would come next if the range went on, takes its place.
        const long double above = std::isinf(next) ? std::ldexp(1.0L, 1024) : next;
        const long double midpoint = (static_cast<long double>(x) + above) / 2;

        char buf[1200];
        // 1100 places after the point are more than a midpoint needs, so the text is exact and
        // ends in zeros. The 1 appended to the mantissa below therefore lies just above the
        // midpoint.
        std::snprintf(buf, sizeof buf, "%.1100Le", midpoint);
        const std::string exact = buf;
        const std::size_t e = exact.find('e');
        const std::string mantissa = exact.substr(0, e);
        const std::string exponent = exact.substr(e + 1);
        // The cut keeps at least the first digit and the point and drops at least one digit, so
        // the shortened text is never above the midpoint.
        const std::size_t cut = 2 + random() % (mantissa.size() - 2);
        const std::size_t zeros = random() % 40;

        const std::string sign = random() % 2 ? "-" : "";
        // The last text moves the point and corrects the exponent for it. With mantissa 1.5,
        // exponent +3 and two zeros it becomes 0.0015e6, since 3 + 1 + 2 = 6, which is still 1500.
        const std::string texts[] = {
            exact,
            mantissa + "1e" + exponent,
            mantissa.substr(0, cut) + "e" + exponent,
            // The same digits behind a run of zeros after the point.
            "0." + std::string(zeros, '0') + mantissa.substr(0, 1) + mantissa.substr(2) + "e" +
                std::to_string(std::stoi(exponent) + 1 + int(zeros)),
        };
        for (const std::string &unsigned_text : texts) {
            const std::string text = sign + unsigned_text;
            const double actual = NumberFromText(text);
            const double expected = Strtod(text);
            QVERIFY2(actual == expected,
                     ("seed " + QByteArray::number(seed) + ": " + QByteArray::fromStdString(text) +
                      " read as " + Show(actual) + ", expected " + Show(expected))
                         .constData());
        }
    }
}

// The text column has a blank where a minus would stand and no zero before the point; the plain
// column has no blank and keeps that zero. Both hold at most 15 significant digits without
// trailing zeros.
void TstNumtext::writesText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("plain");

    QTest::newRow("whole number") << 9.0 << QByteArray(" 9") << QByteArray("9");
    QTest::newRow("binary noise rounded away")
        << 26.400000000000002 << QByteArray(" 26.4") << QByteArray("26.4");
    QTest::newRow("zero") << 0.0 << QByteArray(" 0") << QByteArray("0");
    QTest::newRow("negative zero") << -0.0 << QByteArray(" 0") << QByteArray("0");
    QTest::newRow("below one") << 0.5 << QByteArray(" .5") << QByteArray("0.5");
    QTest::newRow("negative below one") << -0.25 << QByteArray("-.25") << QByteArray("-0.25");
    QTest::newRow("negative with fraction") << -85.5 << QByteArray("-85.5") << QByteArray("-85.5");
    QTest::newRow("positive with fraction") << 12.5 << QByteArray(" 12.5") << QByteArray("12.5");
    QTest::newRow("negative whole number") << -3.0 << QByteArray("-3") << QByteArray("-3");
    QTest::newRow("whole number with zeros") << 85.0 << QByteArray(" 85") << QByteArray("85");
    // 30.0 / 100 * 77 comes out just below 23.1, so ten times it floors to 230 and not 231, and
    // the row writes 23.
    QTest::newRow("tenths after flooring a product just below them")
        << FloorNumber(10 * ((30.0 / 100) * 77)) / 10 << QByteArray(" 23") << QByteArray("23");

    QTest::newRow("fifteen digits kept")
        << 1.0 / 3 << QByteArray(" .333333333333333") << QByteArray("0.333333333333333");
    QTest::newRow("fifteenth digit rounded up")
        << 2.0 / 3 << QByteArray(" .666666666666667") << QByteArray("0.666666666666667");
    QTest::newRow("sum with binary noise") << 0.1 + 0.2 << QByteArray(" .3") << QByteArray("0.3");
    QTest::newRow("fifteen digits counted from the first nonzero")
        << 0.000123456789012345678 << QByteArray(" .000123456789012346")
        << QByteArray("0.000123456789012346");
    QTest::newRow("carry into the units")
        << std::nextafter(1.0, 0.0) << QByteArray(" 1") << QByteArray("1");
    QTest::newRow("carry through every digit")
        << 9.999999999999999 << QByteArray(" 10") << QByteArray("10");
    // The double nearest to this literal is about 9.9999999999999947, below the tie at the
    // fifteenth digit, so it rounds down. Rounding has to start from the exact binary value: the
    // 16 digits written here would suggest a carry to 10.
    QTest::newRow("just below the carry")
        << 9.999999999999995 << QByteArray(" 9.99999999999999") << QByteArray("9.99999999999999");
    QTest::newRow("carry across the point")
        << 99.99999999999999 << QByteArray(" 100") << QByteArray("100");

    QTest::newRow("smallest fixed form") << 0.0001 << QByteArray(" .0001") << QByteArray("0.0001");
    // The form is chosen after rounding to 15 digits. This value is below 0.0001 but rounds to it
    // and takes the fixed form, while the next row keeps its digits below that limit and takes the
    // exponent form.
    QTest::newRow("largest value below 1E-04")
        << std::nextafter(0.0001, 0.0) << QByteArray(" .0001") << QByteArray("0.0001");
    QTest::newRow("below 1E-04 after rounding")
        << 9.99999999999999e-5 << QByteArray(" 9.99999999999999E-05")
        << QByteArray("9.99999999999999E-05");
    QTest::newRow("largest fixed form")
        << 999999999999999.0 << QByteArray(" 999999999999999") << QByteArray("999999999999999");
    QTest::newRow("fifteen-digit whole number")
        << 123456789012345.0 << QByteArray(" 123456789012345") << QByteArray("123456789012345");
    // Rounding carries this to 10^15, which has 16 digits, so it moves from the fixed to the
    // exponent form.
    QTest::newRow("rounds up to 1E+15")
        << 999999999999999.9 << QByteArray(" 1E+15") << QByteArray("1E+15");
    QTest::newRow("1E+15") << 1e15 << QByteArray(" 1E+15") << QByteArray("1E+15");
    QTest::newRow("exponent form keeps the digits")
        << -1234567890123456789.0 << QByteArray("-1.23456789012346E+18")
        << QByteArray("-1.23456789012346E+18");
    QTest::newRow("large with fraction digits")
        << 1.5e20 << QByteArray(" 1.5E+20") << QByteArray("1.5E+20");
    QTest::newRow("small exponent has two digits")
        << 1e-5 << QByteArray(" 1E-05") << QByteArray("1E-05");
    QTest::newRow("small with fraction digits")
        << 1.5e-7 << QByteArray(" 1.5E-07") << QByteArray("1.5E-07");
    QTest::newRow("three-digit exponent")
        << -2e300 << QByteArray("-2E+300") << QByteArray("-2E+300");

    QTest::newRow("largest double")
        << DBL_MAX << QByteArray(" 1.79769313486232E+308") << QByteArray("1.79769313486232E+308");
    QTest::newRow("smallest normal")
        << DBL_MIN << QByteArray(" 2.2250738585072E-308") << QByteArray("2.2250738585072E-308");
    QTest::newRow("subnormal nearest 1E-310 shows its lost precision")
        << 1e-310 << QByteArray(" 9.99999999999997E-311") << QByteArray("9.99999999999997E-311");
    QTest::newRow("smallest subnormal")
        << std::numeric_limits<double>::denorm_min() << QByteArray(" 4.94065645841247E-324")
        << QByteArray("4.94065645841247E-324");
    // Infinity is written as a number too large for a double, so reading it back overflows to
    // infinity again. The word inf would read as 0.
    QTest::newRow("infinity") << kInf << QByteArray(" 1E+309") << QByteArray("1E+309");
    QTest::newRow("negative infinity") << -kInf << QByteArray("-1E+309") << QByteArray("-1E+309");
    QTest::newRow("NaN") << kNaN << QByteArray(" NaN") << QByteArray("NaN");
}

void TstNumtext::writesText()
{
    QFETCH(double, value);
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, plain);
    QCOMPARE(QByteArray::fromStdString(TextFromNumber(value)), text);
    QCOMPARE(QByteArray::fromStdString(PlainTextFromNumber(value)), plain);
}

// Scores, weights and results as teachers type them and the sheets write them: up to 16
// significant digits, the point anywhere up to 24 places in, leading zeros, and what may
// follow (an exponent, a percent sign, a blank, a second point), on both sides of the 15
// digits and 22 places below which such a text is read by a shortcut.
void TstNumtext::shortTextsReadAsTheCLibraryReadsThem()
{
    const std::uint64_t seed = SeedFromEnvironment();
    std::mt19937_64 random(seed);
    // The tail .5 is a second point when the number already has one and is ignored, but after a
    // whole number it is a fraction: 12 becomes 12.5.
    const char *const tails[] = {"", "%", " ", ".5", "e3", "E-2", "e", "x"};
    for (int i = 0; i < 200000; ++i) {
        std::string digits = std::string(random() % 3, '0');
        const std::size_t significant = 1 + random() % 16;
        for (std::size_t k = 0; k < significant; ++k)
            digits += char('0' + random() % 10);
        const std::size_t point = random() % 25; // digits after it
        std::string number = digits;
        // The value is always the digits divided by 10^point. Digits 042 with point 5 need two
        // more zeros and become .00042; with point 2 they become 0.42.
        if (point > digits.size())
            number = "." + std::string(point - digits.size(), '0') + digits;
        else if (point > 0)
            number.insert(digits.size() - point, ".");
        std::string text = random() % 4 == 0 ? " " : "";
        text += random() % 3 == 0 ? "-" : (random() % 5 == 0 ? "+" : "");
        text += number + tails[random() % std::size(tails)];
        const double actual = NumberFromText(text);
        const double expected = Strtod(text);
        // 0.0 == -0.0 is true, so the sign bits are compared as well: a text such as -0 has to
        // keep its sign as strtod() does.
        if (!(actual == expected && std::signbit(actual) == std::signbit(expected)))
            QFAIL(("seed " + QByteArray::number(seed) + ": " + QByteArray::fromStdString(text) +
                   " read as " + Show(actual) + ", expected " + Show(expected))
                      .constData());
    }
}

void TstNumtext::writtenTextReadsBack_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("infinity") << kInf << kInf;
    QTest::newRow("negative infinity") << -kInf << -kInf;
    QTest::newRow("NaN reads as zero") << kNaN << 0.0;
    // With 15 digits the largest double is written as 1.79769313486232E+308, which lies above the
    // overflow limit and so reads back as infinity.
    QTest::newRow("largest double rounds up beyond the range") << DBL_MAX << kInf;
    QTest::newRow("smallest subnormal")
        << std::numeric_limits<double>::denorm_min() << std::numeric_limits<double>::denorm_min();
}

void TstNumtext::writtenTextReadsBack()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    for (const std::string &text : {TextFromNumber(value), PlainTextFromNumber(value)}) {
        const double actual = NumberFromText(text);
        QVERIFY2(actual == expected,
                 (QByteArray::fromStdString(text) + " read as " + Show(actual)).constData());
    }
}

// Random bits spread the values over the binary exponents and rarely reach the subnormal decades.
// The second row gives each decimal exponent the same number of values.
void TstNumtext::roundTripKeepsFifteenDigits_data()
{
    QTest::addColumn<bool>("perDecade");

    QTest::newRow("random bit patterns") << false;
    QTest::newRow("random values in every decade") << true;
}

// Writing keeps only 15 digits, so the value read back is compared with x rounded to 15 digits and
// not with x itself.
void TstNumtext::roundTripKeepsFifteenDigits()
{
    QFETCH(bool, perDecade);
    const std::uint64_t seed = SeedFromEnvironment();
    std::mt19937_64 random(seed);

    // QFAIL returns only from this lambda. The loops must therefore ask currentTestFailed() after
    // each call, or they would go on after a failure.
    auto check = [&](double x) {
        const double expected = Rounded15(x);
        for (const std::string &text : {TextFromNumber(x), PlainTextFromNumber(x)}) {
            const double actual = NumberFromText(text);
            if (actual != expected) {
                QFAIL(("seed " + QByteArray::number(seed) + ": " + Show(x) + " written as " +
                       QByteArray::fromStdString(text) + " read as " + Show(actual) +
                       ", expected " + Show(expected))
                          .constData());
            }
        }
    };

    if (perDecade) {
        // Both ends go past the range on purpose: at -324 a small mantissa reads as zero, and at
        // 308 one above about 1.797 reads as infinity. Both still have to survive the round trip.
        for (int decade = -324; decade <= 308; ++decade) {
            for (int i = 0; i < 200; ++i) {
                char buf[64];
                // A nonzero first digit and 17 padded digits give 18 significant digits, three
                // more than the writers keep, so rounding is put to work.
                std::snprintf(buf, sizeof buf, "%s%d.%017llue%d", random() % 2 ? "-" : "",
                              int(1 + random() % 9),
                              static_cast<unsigned long long>(random() % 100000000000000000ULL),
                              decade);
                check(Strtod(buf));
                if (QTest::currentTestFailed())
                    return;
            }
        }
    } else {
        for (int i = 0; i < 200000; ++i) {
            const std::uint64_t bits = random();
            double x;
            std::memcpy(&x, &bits, sizeof x);
            // Bit patterns with all exponent bits set are infinities or NaN. They are skipped
            // because NaN would not equal itself; writtenTextReadsBack() covers them.
            if (!std::isfinite(x))
                continue;
            check(x);
            if (QTest::currentTestFailed())
                return;
        }
    }
}

void TstNumtext::ignoresLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QByteArray>("decimalPoint");

    QTest::newRow("comma decimal separator") << QByteArray("de_DE.UTF-8") << QByteArray(",");
    QTest::newRow("UTF-8 C locale") << QByteArray("C.UTF-8") << QByteArray(".");
}

void TstNumtext::ignoresLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QByteArray, decimalPoint);

    // 1,5 is the telling text: a reader that followed a comma locale would take it as 1.5 instead
    // of 1.
    const char *texts[] = {"85.5", "1,5", " -0.000125e3", "1e400", "2.4703282292062328e-324"};
    const double values[] = {-85.5, 0.5, 1234.5678, 1.5e20, 1e-7, 1.0 / 3};
    auto run = [&] {
        std::string all;
        for (const char *text : texts)
            all += PlainTextFromNumber(NumberFromText(text)) + "|";
        for (const double value : values)
            all += TextFromNumber(value) + PlainTextFromNumber(value) + "|";
        return all;
    };

    // The guard exists before the locale changes. The Qt Test macros leave the function with a
    // plain return, so its destructor runs on a failure or a skip as well.
    const LocaleGuard guard;
    // The reference result is taken while the "C" locale is still set. Taken after the switch, it
    // would only compare the new locale with itself.
    const std::string inC = run();
    if (!std::setlocale(LC_ALL, locale.constData())) {
        // A missing locale only skips the row on a developer's machine; CI (.ci/run sets
        // TALLYFEN_CI) must run it, so there it fails.
        const QByteArray why = "locale " + locale + " is not installed (Debian: locales-all)";
        if (qEnvironmentVariableIsSet("TALLYFEN_CI"))
            QFAIL(why.constData());
        QSKIP(why.constData());
    }
    // Makes sure the switch took effect. Without a real change of decimal point, the comparison in
    // the comma row would pass without proving anything.
    QCOMPARE(QByteArray(std::localeconv()->decimal_point), decimalPoint);
    QCOMPARE(run(), inC);
}

void TstNumtext::floorsNumber_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");

    QTest::newRow("fraction dropped") << 849.99 << 849.0;
    // Flooring goes towards minus infinity. Cutting off the fraction would give 0 here.
    QTest::newRow("negative goes down") << -0.5 << -1.0;
    QTest::newRow("whole number unchanged") << -3.0 << -3.0;
    // The product is just below 231 and must give 230. A tolerance that lifted it to the nearby
    // whole number would fail this row.
    QTest::newRow("product just below a whole number") << 10 * ((30.0 / 100) * 77) << 230.0;
    // A double this large has no fraction and comes back unchanged, which a detour through an
    // integer type could not do.
    QTest::newRow("beyond the integer range") << 1e300 << 1e300;
    QTest::newRow("infinity") << -kInf << -kInf;
}

void TstNumtext::floorsNumber()
{
    QFETCH(double, value);
    QFETCH(double, expected);
    const double actual = FloorNumber(value);
    QVERIFY2(actual == expected, Show(actual).constData());
}

void TstNumtext::writesColour_data()
{
    // A column of this type, and QFETCH on it, work only because Colour is declared as a metatype
    // at the top.
    QTest::addColumn<Colour>("colour");
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("upper-case digits") << ColourFromHex(0xA1B2C3) << QByteArray("#A1B2C3");
    QTest::newRow("leading zeros kept") << ColourFromHex(0x0A0B0C) << QByteArray("#0A0B0C");
    QTest::newRow("black") << ColourFromRgb(0, 0, 0) << QByteArray("#000000");
    QTest::newRow("white") << ColourFromRgb(255, 255, 255) << QByteArray("#FFFFFF");
    // Each component is limited to 0 to 255 before it is written: -5 becomes 00, 300 becomes FF
    // and 15 becomes 0F.
    QTest::newRow("components clamped") << ColourFromRgb(-5, 300, 15) << QByteArray("#00FF0F");
}

void TstNumtext::writesColour()
{
    QFETCH(Colour, colour);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(HexFromColour(colour)), text);
}

// This main sets up a core application without a GUI, so the tests also run where there is no
// display.
QTEST_GUILESS_MAIN(TstNumtext)
#include "tst_numtext.moc"
