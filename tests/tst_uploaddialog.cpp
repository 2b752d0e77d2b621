// SPDX-License-Identifier: MIT
// The window's side of an upload: the conflicts dialog lists each cell changed on both sides
// with both texts, who and when, and sends nothing until every one is decided; a scheme
// class's window offers 上傳到學校 only for a copy taken from a school's server.

#include "classbook/classfile.h"
#include "classbook/scheme/templates.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/uploaddialog.h"

#include <QComboBox>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using school::Keep;
using school::UploadCell;

// Drives the conflicts dialog and the scheme class's window with real clicks and keys. One test
// builds an upload plan by hand, decides its conflicts through the buttons and a row's choice, and
// reads the decisions back from keep(). The other makes a class file, with or without the record
// of a school copy, and searches the window's menus for the upload command.
class TestUploadDialog : public QObject
{
    Q_OBJECT

private slots:
    void decidesEachConflict();
    void menuOnlyForACopy_data();
    void menuOnlyForACopy();
};

void TestUploadDialog::decidesEachConflict()
{
    school::UploadPlan plan;
    // Every cell starts from the taken text 70, so the state passed in agrees with the texts: 90
    // against 70 is changed on one side only, 91 against 66 on both.
    const auto cell = [](UploadCell::State state, int seat, const char *mine, const char *theirs) {
        UploadCell c;
        c.state = state;
        c.seat = seat;
        c.student = QStringLiteral("學生%1").arg(seat);
        c.item = QStringLiteral("作業1");
        c.taken = QStringLiteral("70");
        c.mine = QString::fromUtf8(mine);
        c.theirs = QString::fromUtf8(theirs);
        c.who = QStringLiteral("teacher2");
        // The times are fixed and local, because the dialog's texts are compared to the minute.
        c.at = QDateTime(QDate(2026, 12, 20), QTime(9, 30), Qt::LocalTime);
        return c;
    };
    plan.cells = {cell(UploadCell::State::Mine, 1, "90", "70"),
                  cell(UploadCell::State::Conflict, 2, "91", "66"),
                  cell(UploadCell::State::Conflict, 3, "缺", "80")};
    school::CopyOrigin origin;
    origin.login.user = QStringLiteral("teacher1");
    origin.takenAt = QDateTime(QDate(2026, 12, 19), QTime(16, 0), Qt::LocalTime);
    tallyfen::ConflictDialog dialog(plan, origin);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Three cells, two rows: the one changed only on the teacher's side needs no decision and is
    // not listed.
    QCOMPARE(dialog.table().rowCount(), 2);
    QCOMPARE(dialog.table().item(0, 4)->text(),
             QStringLiteral("91 (teacher1, after 2026-12-19 16:00)"));
    QCOMPARE(dialog.table().item(1, 5)->text(), QStringLiteral("80 (teacher2, 2026-12-20 09:30)"));
    QVERIFY(!dialog.upload().isEnabled());

    QTest::mouseClick(&dialog.keepAllMine(), Qt::LeftButton);
    QVERIFY(dialog.upload().isEnabled());
    dialog.choice(1).setFocus();
    QTest::keyClick(&dialog.choice(1), Qt::Key_Down);
    // Rows and cells are numbered differently: choice(1) is the table's second row but the plan's
    // third cell. keep() follows the plan, and the cell that is no conflict stays Undecided
    // without holding up the upload.
    QCOMPARE(dialog.keep(), (std::vector<Keep>{Keep::Undecided, Keep::Mine, Keep::Theirs}));
    // Home takes the choice back to undecided, and one such row is enough to disable the button
    // again.
    QTest::keyClick(&dialog.choice(1), Qt::Key_Home);
    QVERIFY(!dialog.upload().isEnabled());
    QTest::mouseClick(&dialog.keepAllServer(), Qt::LeftButton);
    QCOMPARE(dialog.keep(), (std::vector<Keep>{Keep::Undecided, Keep::Theirs, Keep::Theirs}));
    QTest::mouseClick(&dialog.upload(), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestUploadDialog::menuOnlyForACopy_data()
{
    QTest::addColumn<bool>("copy");
    QTest::newRow("a copy taken from a server") << true;
    QTest::newRow("a class of one's own") << false;
}

void TestUploadDialog::menuOnlyForACopy()
{
    QFETCH(bool, copy);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("c.tallyfen"));
    const classbook::scheme::Scheme scheme =
        *classbook::scheme::Template(classbook::scheme::TemplateNames().front());
    classbook::ClassInfo info;
    info.name = QStringLiteral("301");
    info.sheet = classbook::SheetKind::Scheme;
    QString error;
    // The scheme is handed over by address, so it is kept in a local that outlives the call.
    auto file = classbook::ClassFile::Create(path, info, {}, &error, &scheme);
    QVERIFY2(file, qPrintable(error));
    if (copy) {
        classbook::Batch batch;
        // This text is the only difference between the two rows. It is written before the window
        // is built, since the file then moves into the window.
        batch.schoolCopy = QStringLiteral("{\"record\":1}");
        QVERIFY2(file->apply(batch, nullptr, &error), qPrintable(error));
    }
    tallyfen::SchemeWindow window(std::move(file));
    bool found = false;
    // Each top-level menu is searched one level deep, for the Chinese or the English text, as this
    // test sets no language.
    for (QAction *menu : window.menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            found = found || action->text().contains(QStringLiteral("上傳到學校")) ||
                    action->text().contains(QStringLiteral("Upload to the school"));
    // Comparing with copy checks both ways: the command must be there for a copy and absent for a
    // class of one's own.
    QCOMPARE(found, copy);
}

QTEST_MAIN(TestUploadDialog)
#include "tst_uploaddialog.moc"
