// SPDX-License-Identifier: MIT
#pragma once

// The design tables a scheme class's roster and its 全科 view share: the fixed columns'
// headers and the figures of the statistics line, in the order shown.

#include "classbook/scheme/compute.h"

#include <QtGlobal>

namespace tallyfen::design {

inline constexpr const char *SchemeFixedHeaders[] = {
    QT_TRANSLATE_NOOP("tallyfen", "Seat"), QT_TRANSLATE_NOOP("tallyfen", "Student number"),
    QT_TRANSLATE_NOOP("tallyfen", "Name")};
inline constexpr int SchemeFixedColumns = 3;

struct SchemeFigure
{
    const char *caption;
    std::optional<classbook::scheme::Decimal> classbook::scheme::Statistics::*value;
};

inline constexpr SchemeFigure SchemeFigures[] = {
    {QT_TRANSLATE_NOOP("tallyfen", "Mean"), &classbook::scheme::Statistics::mean},
    {QT_TRANSLATE_NOOP("tallyfen", "Median"), &classbook::scheme::Statistics::median},
    {QT_TRANSLATE_NOOP("tallyfen", "Standard deviation"),
     &classbook::scheme::Statistics::deviation},
    {QT_TRANSLATE_NOOP("tallyfen", "Top 12%"), &classbook::scheme::Statistics::top12},
    {QT_TRANSLATE_NOOP("tallyfen", "Top 25%"), &classbook::scheme::Statistics::top25},
    {QT_TRANSLATE_NOOP("tallyfen", "Middle 50%"), &classbook::scheme::Statistics::top50},
    {QT_TRANSLATE_NOOP("tallyfen", "Bottom 25%"), &classbook::scheme::Statistics::bottom25},
    {QT_TRANSLATE_NOOP("tallyfen", "Bottom 12%"), &classbook::scheme::Statistics::bottom12},
};

} // namespace tallyfen::design
