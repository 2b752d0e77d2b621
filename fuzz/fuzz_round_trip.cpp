// SPDX-License-Identifier: MIT
// Eight bytes as a double: reading back what was written gives the double rounded to 15
// significant digits, computed independently by the C library in the "C" locale.
#include "runtime/numtext/numtext.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    double x;
    if (size < sizeof x)
        return 0;
    std::memcpy(&x, data, sizeof x);
    if (std::isnan(x))
        return 0;

    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", x); // "inf" for infinity, which strtod reads back
    const double expected = std::strtod(buf, nullptr);

    for (const std::string &text : {runtime::TextFromNumber(x), runtime::PlainTextFromNumber(x)}) {
        const double actual = runtime::NumberFromText(text);
        if (actual != expected) {
            std::fprintf(stderr, "%.17g written as \"%s\" read as %.17g, expected %.17g\n", x,
                         text.c_str(), actual, expected);
            std::abort();
        }
    }
    return 0;
}
