// SPDX-License-Identifier: MIT
// The class book's window when its file will not take a write, offscreen: a full disk, a
// refused write, a file that may only be read, a link, a file deleted or replaced under the
// window, and undo and redo the file refuses. What the editor, the cell, the message and the
// undo stack show is checked against a second, read-only look at the file.

#include "classbook/classfile.h"
#include "classbook/csvio.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "tallyfen/design.h"
#include "tallyfen/edits.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"
#include "tests/splitmix.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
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

// Fills in and accepts the next file dialog once it is up.
void AcceptNextFileDialog(const QString &file)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, file] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(file);
        static_cast<QDialog *>(dialog)->accept();
    });
    timer->start();
}

// A class as rows of texts by seat: seat, number, name and the sheet's six fields, the input
// columns of an export.
QStringList Rows(const ClassFile &file)
{
    QStringList rows;
    std::vector<Student> students = file.students();
    std::stable_sort(students.begin(), students.end(),
                     [](const Student &a, const Student &b) { return a.seat < b.seat; });
    for (const Student &s : students) {
        QStringList cells{QString::number(s.seat), s.number, s.name};
        for (const QString &f : s.fields)
            cells << f;
        rows << cells.join(u',');
    }
    return rows;
}

QStringList RowsInFile(const QString &path)
{
    QString error;
    auto file = ClassFile::Open(path, &error, ClassFile::Access::Read);
    return file ? Rows(*file) : QStringList{error};
}

// The same rows from an exported CSV (its texts hold no comma or quote).
// An export's rows as Rows gives them: read as an import reads the file, so a text the export
// wrote with a leading ' (a lone "-" typed on the way to "-38", which a spreadsheet would take
// for a formula) is the text the window held.
QStringList RowsInCsv(const QString &path)
{
    classbook::CsvContent content;
    QString error;
    if (!classbook::ReadCsvFile(path, &content, &error))
        return {QStringLiteral("no export: ") + error};
    QStringList rows;
    for (std::size_t i = 1; i < content.table.rows.size(); ++i) {
        const classbook::Row &row = content.table.rows[i];
        QStringList cells;
        for (std::size_t c = 0; c < 9; ++c)
            cells << (c < row.size() ? row[c].text : QString());
        rows << cells.join(u',');
    }
    return rows;
}

struct Run
{
    int status = -1;
    QString err;
};

// The command line, as root or (asUser) as the unprivileged user "nobody".
Run Tallyfen(const QStringList &arguments, bool asUser = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    if (asUser)
        p.start(QStringLiteral("setpriv"),
                QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                            QStringLiteral("--clear-groups"), QStringLiteral(TALLYFEN_PROGRAM)} +
                    arguments);
    else
        p.start(QStringLiteral(TALLYFEN_PROGRAM), arguments);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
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
        QApplication::setActiveWindow(&w);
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

    // A class the teacher may only read opens for reading: exports work, edits are refused
    // with the reason, in the window and through the command line. A link opens the file it
    // points to, for writing.
    void readOnlyAndLinkedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a read-only mount") << QStringLiteral("mount");
        QTest::newRow("mode 444, read by another user") << QStringLiteral("444");
        QTest::newRow("a folder another user may only read") << QStringLiteral("folder");
        QTest::newRow("a symbolic link") << QStringLiteral("link");
    }

    void readOnlyAndLinkedFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir temporary;
        const QString dir = temporary.path();
        QVERIFY(QFile::setPermissions(dir, QFileDevice::Permissions(0x7777)));
        const QString place = QDir(dir).filePath(QStringLiteral("place"));
        QVERIFY(QDir().mkpath(place));
        QString path = QDir(place).filePath(QStringLiteral("a.tallyfen"));
        const bool asUser = kind == u"444" || kind == u"folder";
        struct Unmount
        {
            QString dir;
            bool mounted = false;
            ~Unmount()
            {
                if (mounted)
                    ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
            }
        } unmount{place};
        if (kind == u"mount") {
            if (::mount("tmpfs", QFile::encodeName(place).constData(), "tmpfs", 0, "size=1m") != 0)
                QSKIP("no file system can be mounted here (needs root)");
            unmount.mounted = true;
            MakeClass(path);
            QVERIFY(::mount("tmpfs", QFile::encodeName(place).constData(), "tmpfs",
                            MS_REMOUNT | MS_RDONLY, "size=1m") == 0);
        } else if (asUser) {
            if (::geteuid() != 0 ||
                QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
                QSKIP("another user's read needs root and setpriv");
            MakeClass(path);
            if (kind == u"444")
                QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner |
                                                        QFileDevice::ReadGroup |
                                                        QFileDevice::ReadOther));
            else // the file is the other user's to write, its folder is not
                QVERIFY(::chown(QFile::encodeName(path).constData(), 65534, 65534) == 0);
        } else {
            MakeClass(path);
            const QString link = QDir(dir).filePath(QStringLiteral("link.tallyfen"));
            QVERIFY(QFile::link(path, link));
            path = link;
        }
        const QStringList listing = QDir(place).entryList(QDir::Files | QDir::Hidden);

        const QString out = QDir(dir).filePath(QStringLiteral("out.csv"));
        const Run read = Tallyfen({QStringLiteral("export"), path, out}, asUser);
        QVERIFY2(read.status == 0, qPrintable(read.err));
        QFile csv(out);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(csv.readAll()).contains(QStringLiteral("學生1")));
        const QString roster = QDir(dir).filePath(QStringLiteral("roster.csv"));
        QFile r(roster);
        QVERIFY(r.open(QIODevice::WriteOnly));
        r.write("seat,name,期末考\n1,學生1,88\n");
        r.close();
        const Run write = Tallyfen({QStringLiteral("import"), path, roster}, asUser);
        if (kind == u"link") {
            QVERIFY2(write.status == 0, qPrintable(write.err));
            QString error;
            auto file = ClassFile::Open(QDir(place).filePath(QStringLiteral("a.tallyfen")), &error,
                                        ClassFile::Access::Read);
            QVERIFY2(file, qPrintable(error));
            QCOMPARE(file->students().front().fields[5], QStringLiteral("88"));
        } else {
            QCOMPARE(write.status, 1);
            QVERIFY2(write.err.contains(QStringLiteral("may only be read")), qPrintable(write.err));
        }
        QCOMPARE(QDir(place).entryList(QDir::Files | QDir::Hidden), listing);
        if (asUser)
            return; // the window runs as root here, who may write a file of mode 444

        MainWindow &w = Show(path);
        Select(w, 0, ColumnOf(w, "作業1"));
        TypeKeys(QStringLiteral("55"));
        if (kind == u"link") {
            QVERIFY(w.file().writable());
            QCOMPARE(InFile(QDir(place).filePath(QStringLiteral("a.tallyfen"))),
                     QStringLiteral("55"));
            return;
        }
        QVERIFY(!w.file().writable());
        QVERIFY2(w.windowTitle().contains(QStringLiteral("唯讀")), qPrintable(w.windowTitle()));
        auto *bar = w.findChild<QLabel *>(QStringLiteral("readOnlyLabel"));
        QVERIFY(bar && bar->isVisible());
        QVERIFY2(w.statusBar()->currentMessage().contains(QStringLiteral("只能讀取")),
                 qPrintable(w.statusBar()->currentMessage()));
        QCOMPARE(InFile(path), QString());
        QString error;
        QVERIFY(!w.addStudent(&error));
        QVERIFY2(error.contains(QStringLiteral("只能讀取")), qPrintable(error));
        QCOMPARE(w.undoStack().count(), 0);
    }

    // The file deleted, renamed or replaced under the window: one clear message, no write into
    // the file that went, the typed text kept, and Save As takes it all to a new file.
    void fileGoneUnderTheWindow_data()
    {
        QTest::addColumn<QString>("how");
        for (const char *how : {"deleted", "renamed", "replaced"})
            QTest::newRow(how) << QString::fromLatin1(how);
    }

    void fileGoneUnderTheWindow()
    {
        QFETCH(QString, how);
        QTemporaryDir temporary;
        const QString path = MakeClass(temporary.filePath(QStringLiteral("a.tallyfen")));
        const QString moved = temporary.filePath(QStringLiteral("moved.tallyfen"));
        MainWindow &w = Show(path);
        Select(w, 0, ColumnOf(w, "作業1"));
        TypeKeys(QStringLiteral("1"));
        QCOMPARE(InFile(path), QStringLiteral("1"));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        QVERIFY(editor);
        if (how == u"deleted") {
            QVERIFY(QFile::remove(path));
        } else if (how == u"renamed") {
            QVERIFY(QFile::rename(path, moved));
        } else {
            const QString other = MakeClass(temporary.filePath(QStringLiteral("other.tallyfen")));
            QVERIFY(::rename(QFile::encodeName(other).constData(),
                             QFile::encodeName(path).constData()) == 0);
        }
        TypeKeys(QStringLiteral("2"));
        QCOMPARE(editor->text(), QStringLiteral("12"));
        QVERIFY(tallyfen::RosterDelegate::IsUnsaved(editor));
        QVERIFY2(editor->toolTip().contains(QStringLiteral("另存新檔")),
                 qPrintable(editor->toolTip()));
        QMessageBox *box = nullptr;
        QTRY_VERIFY((box = w.findChild<QMessageBox *>(QStringLiteral("goneMessage"))) &&
                    box->isVisible());
        QCOMPARE(w.findChildren<QMessageBox *>(QStringLiteral("goneMessage")).size(), 1);
        // Nothing was written into the replacement.
        if (how == u"replaced")
            QVERIFY(InFile(path) != QStringLiteral("12"));

        const QString saved = temporary.filePath(QStringLiteral("saved.tallyfen"));
        AcceptNextFileDialog(saved);
        for (QAbstractButton *b : box->buttons())
            if (b->text() == tallyfen::Q(tallyfen::design::SaveAsButton))
                b->click();
        MainWindow *copy = MainWindow::WindowOf(saved);
        QVERIFY(copy);
        QCOMPARE(InFile(saved), QStringLiteral("12"));
        QCOMPARE(copy->file().students().size(), std::size_t(3));
        delete copy;
    }

    // A score column holding numbers, negative numbers, full-width digits, texts and empty
    // cells sorts numbers by value, then texts, then empty cells, equal cells in the file's
    // order; a find and its clearing keep the sort, on a class beyond one fetch block too.
    void sortMixedCells_data()
    {
        QTest::addColumn<int>("students");
        QTest::newRow("a small class") << 7;
        QTest::newRow("more than one fetch block") << tallyfen::RosterModel::FetchBlock + 50;
    }

    void sortMixedCells()
    {
        QFETCH(int, students);
        // In the order they sort, ascending.
        const QStringList order{QStringLiteral("-5"),
                                QStringLiteral("１０"),
                                QStringLiteral("50"),
                                QStringLiteral("80"),
                                QStringLiteral("abc"),
                                QStringLiteral("缺考"),
                                QString()};
        const QString path = m_dir.filePath(QStringLiteral("sort%1.tallyfen").arg(students));
        {
            QString error;
            ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("上"),
                           SheetKind::Weighted};
            auto file = ClassFile::Create(path, info, DesignSettings(SheetKind::Weighted), &error);
            QVERIFY2(file, qPrintable(error));
            Batch b;
            for (int i = 0; i < students; ++i) {
                Student s;
                s.seat = i + 1;
                s.name = QStringLiteral("學生%1").arg(i + 1);
                s.fields.assign(6, QString());
                // A shuffle of the texts: 3 and 7 share no factor.
                s.fields[0] = order[(3 * i + 2) % order.size()];
                b.inserts.push_back(s);
            }
            QVERIFY2(file->apply(b, nullptr, &error), qPrintable(error));
        }
        MainWindow &w = Show(path);
        const int column = ColumnOf(w, "作業1");
        const auto checkSorted = [&](Qt::SortOrder direction) {
            QCOMPARE(w.proxy().rowCount(), students);
            for (int row = 1; row < students; ++row) {
                const QModelIndex a = w.proxy().index(row - 1, column);
                const QModelIndex b = w.proxy().index(row, column);
                int ka = int(order.indexOf(a.data().toString()));
                int kb = int(order.indexOf(b.data().toString()));
                if (direction == Qt::DescendingOrder)
                    std::swap(ka, kb);
                QVERIFY2(ka < kb ||
                             (ka == kb && a.data(tallyfen::RosterModel::IdRole).toLongLong() <
                                              b.data(tallyfen::RosterModel::IdRole).toLongLong()),
                         qPrintable(QStringLiteral("row %1: %2 then %3")
                                        .arg(row)
                                        .arg(a.data().toString(), b.data().toString())));
            }
        };
        for (const Qt::SortOrder direction : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            w.view().sortByColumn(column, direction);
            checkSorted(direction);
            w.action(tallyfen::design::Command::Find)->trigger();
            TypeKeys(QStringLiteral("學生1"));
            QVERIFY(w.proxy().rowCount() < students);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(&w.findBox(), Qt::Key_Backspace);
            QCOMPARE(w.findBox().text(), QString());
            checkSorted(direction);
        }
    }

    // Random edits, pastes, undo, redo, file dialogs and command-line exports running beside
    // them, a few of the writes refused: after every step the file (read by a second
    // connection) holds what the window holds, and that is the state the undo stack's index
    // stands for; every export is one of the states the window showed while it ran.
    void soak()
    {
        bool seeded = false;
        const quint64 seed = qEnvironmentVariable("WINDOWFILE_SEED").toULongLong(&seeded, 0);
        Rng rng(seeded ? seed : 0x50A4F17Eull);
        const QString path = MakeClass(m_dir.filePath(QStringLiteral("soak.tallyfen")));
        MainWindow &w = Show(path);
        QUndoStack &stack = w.undoStack();
        std::vector<QStringList> states{Rows(w.file())}; // by the stack's index
        std::vector<QStringList> shown{states.front()};  // every state written, in order
        const QMetaObject::Connection recording =
            connect(&w.file(), &ClassFile::Changed, this, [&] { shown.push_back(Rows(w.file())); });
        const auto stopRecording = qScopeGuard([&] { disconnect(recording); });
        struct Export
        {
            std::unique_ptr<QProcess> process;
            QString out;
            std::size_t from; // the first state it may have read
        };
        std::vector<Export> exports;
        const QStringList texts{QStringLiteral("85"),   QStringLiteral("-3"),
                                QStringLiteral("缺考"), QStringLiteral("１００"),
                                QStringLiteral("7.5"),  QString()};
        const int first = ColumnOf(w, "作業1");
        for (int step = 0; step < 120; ++step) {
            const int index = stack.index();
            const bool refuse = rng.Percent(10);
            if (refuse)
                OnWindowConnection("PRAGMA query_only = ON");
            QString what;
            switch (rng.Below(7)) {
            case 0:
            case 1: {
                what = QStringLiteral("type");
                Select(w, rng.Below(3), first + rng.Below(6));
                TypeKeys(rng.One(texts) + QString::number(rng.Below(10)));
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                if (auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                    QTest::keyClick(editor, Qt::Key_Escape); // a refused text given up
                break;
            }
            case 2: {
                what = QStringLiteral("paste");
                Select(w, rng.Below(3), first + rng.Below(6));
                QString error;
                w.view().pasteText(rng.One(texts) + u'\t' + rng.One(texts) + u'\n' + rng.One(texts),
                                   &error);
                break;
            }
            case 3:
                what = QStringLiteral("undo");
                w.action(tallyfen::design::Command::Undo)->trigger();
                break;
            case 4:
                what = QStringLiteral("redo");
                w.action(tallyfen::design::Command::Redo)->trigger();
                break;
            case 5: {
                what = QStringLiteral("dialog");
                auto *timer = new QTimer;
                timer->setInterval(20);
                QObject::connect(timer, &QTimer::timeout, [timer] {
                    if (auto *m = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                        timer->stop();
                        timer->deleteLater();
                        QTest::qWait(100);
                        m->reject();
                    }
                });
                timer->start();
                w.action(rng.One(std::vector<tallyfen::design::Command>{
                             tallyfen::design::Command::Open, tallyfen::design::Command::Import,
                             tallyfen::design::Command::Export}))
                    ->trigger();
                break;
            }
            case 6: {
                what = QStringLiteral("export");
                Export &e = exports.emplace_back();
                e.out = m_dir.filePath(QStringLiteral("soak%1.csv").arg(step));
                e.from = shown.size() - 1;
                e.process = std::make_unique<QProcess>();
                e.process->start(QStringLiteral(TALLYFEN_PROGRAM),
                                 {QStringLiteral("export"), path, e.out});
                break;
            }
            }
            if (refuse)
                OnWindowConnection("PRAGMA query_only = OFF");
            const QStringList now = Rows(w.file());
            if (stack.index() == index + 1 && (what == u"type" || what == u"paste")) {
                states.resize(std::size_t(index) + 1);
                states.push_back(now);
            }
            const QString where = QStringLiteral("step %1 (%2%3), index %4")
                                      .arg(step)
                                      .arg(what, refuse ? QStringLiteral(", refused") : QString())
                                      .arg(stack.index());
            QVERIFY2(RowsInFile(path) == now, qPrintable(where));
            QVERIFY2(std::size_t(stack.index()) < states.size() && states[stack.index()] == now,
                     qPrintable(where));
            for (Export &e : exports) {
                if (!e.process || e.process->state() != QProcess::NotRunning)
                    continue;
                QVERIFY2(e.process->exitCode() == 0, e.process->readAllStandardError().constData());
                const QStringList read = RowsInCsv(e.out);
                QVERIFY2(std::find(shown.begin() + qsizetype(e.from), shown.end(), read) !=
                             shown.end(),
                         qPrintable(e.out + QStringLiteral(": ") + read.join(u'|')));
                e.process.reset();
            }
        }
        for (Export &e : exports)
            if (e.process)
                QVERIFY(e.process->waitForFinished(60000));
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
