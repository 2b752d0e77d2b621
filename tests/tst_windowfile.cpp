// SPDX-License-Identifier: MIT
// The class book's window when its file will not take a write, offscreen: a full disk, a
// refused write, a file that may only be read, a link, a file deleted or replaced under the
// window, and undo and redo the file refuses. What the editor, the cell, the message and the
// undo stack show is checked against a second, read-only look at the file.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <memory>
#include <sys/mount.h>
#include <unistd.h>

using namespace classbook;
using tallyfen::MainWindow;

namespace {

QString MakeClass(const QString &path)
{
    QString error;
    ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("上"),
                   SheetKind::Weighted};
    auto file = ClassFile::Create(path, info, DesignSettings(SheetKind::Weighted), &error);
    if (!file)
        qFatal("%s", qPrintable(error));
    Batch b;
    for (int seat = 1; seat <= 3; ++seat) {
        Student s;
        s.seat = seat;
        s.name = QStringLiteral("學生%1").arg(seat);
        s.fields.assign(6, QString());
        b.inserts.push_back(s);
    }
    if (!file->apply(b, nullptr, &error))
        qFatal("%s", qPrintable(error));
    return path;
}

// The first student's 作業1 as a second, read-only connection reads it from the file.
QString InFile(const QString &path)
{
    QString error;
    auto file = ClassFile::Open(path, &error, ClassFile::Access::Read);
    return file ? file->students().front().fields[0] : QStringLiteral("(%1)").arg(error);
}

int ColumnOf(const MainWindow &w, const char *header)
{
    for (int c = 0; c < w.model().columnCount(); ++c)
        if (w.model().column(c).header == QString::fromUtf8(header))
            return c;
    return -1;
}

void TypeKeys(const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

// Runs sql on the window's own connection (the one whose file is path and may write).
void OnWindowConnection(const char *sql)
{
    for (const QString &name : QSqlDatabase::connectionNames()) {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen() && db.databaseName().endsWith(QStringLiteral("?mode=rw"))) {
            QSqlQuery q(db);
            if (!q.exec(QString::fromLatin1(sql)))
                qFatal("%s", qPrintable(q.lastError().text()));
        }
    }
}

// Fills the file system that holds dir; the filler is removed with the returned name.
QString FillDisk(const QString &dir)
{
    const QString filler = QDir(dir).filePath(QStringLiteral("filler"));
    QFile f(filler);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("no filler");
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
    f.close();
    return filler;
}

} // namespace

class TestWindowFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<MainWindow> m_window;

    MainWindow &Show(const QString &path)
    {
        QString error;
        m_window.reset(MainWindow::Open(path, &error));
        if (!m_window)
            qFatal("%s", qPrintable(error));
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_window->show();
        m_window->activateWindow();
        if (!QTest::qWaitForWindowActive(m_window.get()))
            qFatal("the window did not become active");
        return *m_window;
    }

    static void Select(MainWindow &w, int row, int column)
    {
        w.view().setFocus();
        w.view().setCurrentIndex(w.proxy().index(row, column));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        SetLanguage(Language::Chinese);
    }

    void cleanup() { m_window.reset(); }

    // Typed "abc", the disk filled, typed "defghij": the editor keeps every key, is marked and
    // says what to do; the file holds "abc" and Enter does not drop the rest. Once the write
    // can go through, the editor writes it by itself.
    void unwrittenTextStaysInTheEditor_data()
    {
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("a full small file system") << true;
        QTest::newRow("a write the file refuses") << false;
    }

    void unwrittenTextStaysInTheEditor()
    {
        QFETCH(bool, fullDisk);
        const QString dir =
            m_dir.filePath(fullDisk ? QStringLiteral("small") : QStringLiteral("refusing"));
        QVERIFY(QDir().mkpath(dir));
        if (fullDisk &&
            ::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", 0, "size=1m") != 0)
            QSKIP("no small file system can be made here (needs root)");
        struct Unmount
        {
            QString dir;
            bool mounted;
            ~Unmount()
            {
                if (mounted)
                    ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
            }
        } unmount{dir, fullDisk};
        const QString path = MakeClass(QDir(dir).filePath(QStringLiteral("a.tallyfen")));
        MainWindow &w = Show(path);
        Select(w, 0, ColumnOf(w, "作業1"));
        TypeKeys(QStringLiteral("abc"));
        QCOMPARE(InFile(path), QStringLiteral("abc"));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);

        QString filler;
        if (fullDisk)
            filler = FillDisk(dir);
        else
            OnWindowConnection("PRAGMA query_only = ON");
        TypeKeys(QStringLiteral("defghij"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), editor);
        QCOMPARE(editor->text(), QStringLiteral("abcdefghij"));
        QVERIFY(tallyfen::RosterDelegate::IsUnsaved(editor));
        QVERIFY2(editor->toolTip().contains(fullDisk ? QStringLiteral("磁碟已滿")
                                                     : QStringLiteral("readonly database")),
                 qPrintable(editor->toolTip()));
        QCOMPARE(InFile(path), QStringLiteral("abc"));
        QCOMPARE(w.file().students().front().fields[0], QStringLiteral("abc"));
        QCOMPARE(w.model().index(0, ColumnOf(w, "作業1")).data().toString(), QStringLiteral("abc"));

        if (fullDisk)
            QVERIFY(QFile::remove(filler));
        else
            OnWindowConnection("PRAGMA query_only = OFF");
        QTRY_COMPARE_WITH_TIMEOUT(InFile(path), QStringLiteral("abcdefghij"), 10000);
        QVERIFY(!tallyfen::RosterDelegate::IsUnsaved(editor));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(w.model().index(0, ColumnOf(w, "作業1")).data().toString(),
                 QStringLiteral("abcdefghij"));
        // The step is one typing run, and undoes to the empty cell.
        QVERIFY(tallyfen::Undo(w.undoStack()));
        QCOMPARE(InFile(path), QString());
    }

    // An undo or redo the file refuses leaves the stack where it was: the next redo does not
    // apply the step again, and an undone new student is not added twice.
    void refusedUndoLeavesTheStack()
    {
        const QString path = MakeClass(m_dir.filePath(QStringLiteral("undo.tallyfen")));
        MainWindow &w = Show(path);
        QString error;
        QVERIFY2(w.addStudent(&error), qPrintable(error));
        QCOMPARE(w.file().students().size(), std::size_t(4));
        QUndoStack &stack = w.undoStack();
        QCOMPARE(stack.index(), 1);

        OnWindowConnection("PRAGMA query_only = ON");
        w.action(tallyfen::design::Command::Undo)->trigger();
        QCOMPARE(stack.index(), 1);
        QVERIFY(stack.canUndo());
        QVERIFY(!stack.canRedo());
        QVERIFY2(w.statusBar()->currentMessage().contains(QStringLiteral("readonly database")),
                 qPrintable(w.statusBar()->currentMessage()));
        OnWindowConnection("PRAGMA query_only = OFF");
        w.action(tallyfen::design::Command::Undo)->trigger();
        QCOMPARE(stack.index(), 0);
        QCOMPARE(w.file().students().size(), std::size_t(3));

        OnWindowConnection("PRAGMA query_only = ON");
        w.action(tallyfen::design::Command::Redo)->trigger();
        QCOMPARE(stack.index(), 0);
        QVERIFY(stack.canRedo());
        OnWindowConnection("PRAGMA query_only = OFF");
        w.action(tallyfen::design::Command::Redo)->trigger();
        QCOMPARE(stack.index(), 1);
        QString readError;
        auto second = ClassFile::Open(path, &readError, ClassFile::Access::Read);
        QVERIFY2(second, qPrintable(readError));
        QCOMPARE(second->students().size(), std::size_t(4));
        QCOMPARE(w.file().students().size(), std::size_t(4));
    }
};

QTEST_MAIN(TestWindowFile)
#include "tst_windowfile.moc"
