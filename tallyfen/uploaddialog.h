// SPDX-License-Identifier: MIT
#pragma once

// 上傳 from the window: the login's password asked, the upload planned against the school's
// server, the cells changed on both sides shown in ConflictDialog for the teacher to keep one
// text of each, then sent (school/offline.h). What was refused or held back is said.

#include "school/offline.h"

#include <QDialog>
#include <vector>

class QComboBox;
class QPushButton;
class QTableWidget;

namespace classbook {
class ClassFile;
}

namespace tallyfen {

// The conflicts of a plan, one row each: seat, name, item, the text taken, mine (login, since
// when), the server's (who, when), and a choice of mine or the server's. 上傳 is enabled once
// every row is decided.
class ConflictDialog : public QDialog
{
    Q_OBJECT

public:
    ConflictDialog(const school::UploadPlan &plan, const school::CopyOrigin &origin,
                   QWidget *parent = nullptr);

    // One decision per cell of the plan (Undecided for the cells that are no conflict).
    std::vector<school::Keep> keep() const;
    QTableWidget &table() const { return *m_table; }
    QPushButton &keepAllMine() const { return *m_allMine; }
    QPushButton &keepAllServer() const { return *m_allServer; }
    QPushButton &upload() const { return *m_upload; }
    QComboBox &choice(int row) const { return *m_choices[size_t(row)]; }

private:
    void update();

    const school::UploadPlan &m_plan;
    std::vector<int> m_cells; // the plan's cell of each row
    std::vector<QComboBox *> m_choices;
    QTableWidget *m_table = nullptr;
    QPushButton *m_allMine = nullptr, *m_allServer = nullptr, *m_upload = nullptr;
};

// The whole upload of a class file taken home, with its dialogs, from the window.
void UploadFromWindow(QWidget *parent, classbook::ClassFile &file);

} // namespace tallyfen
