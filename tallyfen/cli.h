// SPDX-License-Identifier: MIT
#pragma once

// The command line of the class book: new, import, export and compute, each a thin call into
// the class book's engine (the window runs the same calls). The command is told from the
// arguments before any application object exists; then the one the work needs is made: Qt
// Core for files, an offscreen GUI application where report cards are painted.

namespace tallyfen {

// Whether the arguments ask for a command (or for --help, --version) rather than the window.
bool IsCommandLine(int argc, char **argv);

// Runs the command: 0 on success, 1 on bad input, 2 on bad usage. Every error is one line on
// standard error that names what and where.
int RunCommandLine(int argc, char **argv);

} // namespace tallyfen
