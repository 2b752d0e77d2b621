// SPDX-License-Identifier: MIT
#pragma once

namespace tallyfen {

// Opens the class book's window on the class file the arguments name, or on none.
int RunWindow(int argc, char *argv[]);

} // namespace tallyfen
