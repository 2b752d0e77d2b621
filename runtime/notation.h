// SPDX-License-Identifier: MIT
#pragma once

// The notation the handlers are written in: N reads the number of a field's text (or of a
// text), T and P write a number as text with and without the sign slot, Q takes a design text
// (UTF-8). Qt Core only, so a sheet's recomputation builds without any window.

#include "runtime/numtext/numtext.h"

#include <QString>

namespace runtime {

double NumberOf(const QString &text);

template <class Field> double N(const Field *f)
{
    return NumberOf(f->Text());
}

inline double N(const QString &text)
{
    return NumberOf(text);
}

inline QString T(double v)
{
    const NumberText t = HeldTextFromNumber(v);
    return QString::fromLatin1(t.data, qsizetype(t.size));
}

inline QString P(double v)
{
    const NumberText t = HeldPlainTextFromNumber(v);
    return QString::fromLatin1(t.data, qsizetype(t.size));
}

inline QString Q(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace runtime
