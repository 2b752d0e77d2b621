// SPDX-License-Identifier: MIT
#include "tallyfen/window.h"

#include <cstdio>

namespace tallyfen {

int RunWindow(int, char *[])
{
    std::fputs("tallyfen: the class book's window is not built yet; see tallyfen --help\n", stderr);
    return 2;
}

} // namespace tallyfen
