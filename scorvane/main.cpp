// SPDX-License-Identifier: MIT
#include "runtime/application.h"
#include "scorvane/form1.h"

// Runs the score sheet as a program and returns its exit code.
int main(int argc, char *argv[])
{
    return runtime::RunProgram<scorvane::Form1>(argc, argv, TALLYFEN_APP_ID);
}
