// SPDX-License-Identifier: MIT
#pragma once

// Joins PDF documents held in memory into one, their pages in order, through qpdf.

#include <QByteArray>
#include <QString>
#include <vector>

namespace classbook {

// parts must hold at least one document. False, with the reason in *error, when qpdf cannot
// read a part or write the whole.
bool JoinPdfs(const std::vector<QByteArray> &parts, QByteArray *joined, QString *error);

// Whether JoinPdfs can work here (qpdf can be loaded); false with the reason in *error, as
// JoinPdfs would say it. Checked before the parts are made.
bool CanJoinPdfs(QString *error);

} // namespace classbook
