// SPDX-License-Identifier: MIT
#pragma once

// A student in the real sheet window, as the teacher would see it after typing the class's
// settings and the student's texts: every text goes in through the window's own field writes,
// so the window's handlers recolour, grey out and recompute exactly as for typing.

#include "classbook/classdata.h"

#include <vector>

namespace scorvane {
class Form1;
}
namespace quillmark {
class Form1;
}

namespace classbook {

void ShowInWindow(scorvane::Form1 &form, const std::vector<QString> &settings,
                  const Student &student);
void ShowInWindow(quillmark::Form1 &form, const std::vector<QString> &settings,
                  const Student &student);

} // namespace classbook
