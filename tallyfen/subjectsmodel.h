// SPDX-License-Identifier: MIT
#pragma once

// The 全科 view of a scheme class: seat, number, name, each subject's semester score, the
// average over the subjects (by 節數 when every subject has them, else alike) and its rank.
// Nothing here is typed; it follows the file's Changed.

#include "classbook/classfile.h"
#include "classbook/subjects.h"

#include <QAbstractTableModel>

namespace tallyfen {

class SubjectsModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SubjectsModel(classbook::ClassStore &file, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A model not shown is not kept up to date: a keystroke in one subject does not compute
    // every subject again. Made live, it computes them at once.
    void setLive(bool live);

    const classbook::SubjectsResults &results() const { return m_results; }
    // The figures of a subject's column, or of the average for any other column.
    QString statisticsText(int column) const;

private:
    classbook::ClassStore &m_file;
    classbook::SubjectsResults m_results;
    bool m_live = false;
    bool m_stale = false; // m_results are not the file's
};

} // namespace tallyfen
