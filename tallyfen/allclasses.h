// SPDX-License-Identifier: MIT
#pragma once

// 全部班級: the classes open in windows and the recent ones side by side, one row a class (its
// count, mean, median, pass rate and the five-standard marks 頂標, 均標 and 底標: the means of
// the top 12%, the top 50% and the bottom 12% of its totals, as the grading-scheme engine
// computes them for every class), the columns those of tallyfen/design.h's Standings; the rows
// also export as a spreadsheet. Students 轉出 are not counted.

#include "classbook/classfile.h"
#include "classbook/table.h"

#include <QDialog>
#include <vector>

class QTableWidget;

namespace tallyfen {

// One class's row: its texts by column of design::Standings.
std::vector<QString> StandingRow(const classbook::ClassFile &file);

class AllClassesDialog : public QDialog
{
    Q_OBJECT

public:
    // The open classes first, in the order given, then the recent files not among them.
    AllClassesDialog(const std::vector<const classbook::ClassFile *> &open,
                     const QStringList &recent, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    // The rows under their headings, as shown.
    classbook::Table rows() const;
    // Writes the rows as .xlsx or .csv, whole or not at all.
    bool exportTo(const QString &path, QString *error) const;
    // Writes every listed class's students into one .xlsx, a sheet each, as the command line's
    // export of several classes does; false, with nothing written, if one cannot be read.
    bool exportClasses(const QString &path, QString *error) const;

private:
    void askExport();
    void askExportClasses();

    QTableWidget *m_table = nullptr;
    std::vector<const classbook::ClassFile *> m_open;
    QStringList m_recent; // the listed recent files not open here
};

} // namespace tallyfen
