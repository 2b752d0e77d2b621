// SPDX-License-Identifier: MIT
#include "tallyfen/cli.h"
#include "tallyfen/window.h"

int main(int argc, char *argv[])
{
    // The command line is told apart before any application object exists, so a command
    // never needs a display.
    if (tallyfen::IsCommandLine(argc, argv))
        return tallyfen::RunCommandLine(argc, argv);
    return tallyfen::RunWindow(argc, argv);
}
