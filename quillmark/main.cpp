// SPDX-License-Identifier: MIT
#include "quillmark/form1.h"
#include "runtime/application.h"

// Runs Form1 through RunProgram and returns its event loop's exit status.
int main(int argc, char *argv[])
{
    return runtime::RunProgram<quillmark::Form1>(argc, argv, TALLYFEN_APP_ID);
}
