// SPDX-License-Identifier: MIT
#pragma once

// The schemes a new class can start from, by name: how 國中 and 高中 commonly compose a
// semester. A school's own scheme comes as a file instead (schemefile.h).

#include "classbook/scheme/scheme.h"

#include <QStringList>
#include <optional>

namespace classbook::scheme {

QStringList TemplateNames();
std::optional<Scheme> Template(const QString &name);

} // namespace classbook::scheme
