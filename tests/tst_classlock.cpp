// SPDX-License-Identifier: MIT
// The window's claim on its class file, seen from outside. The window runs in a child process
// (this program again, with --child), opened each way a teacher opens a class; it types
// scores, opens and cancels every file dialog it has, and tries a second writer of its own.
// This process then tries to write too, reads the class through the command line while the
// window holds it, checks that the window's log is still its own, and kills the window: every
// score it had shown must be in the file.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "tallyfen/design.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QSocketNotifier>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace classbook;
using tallyfen::MainWindow;

namespace {

void Say(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void MakeClass(const QString &path, const char *name)
{
    QString error;
    ClassInfo info{QString::fromUtf8(name), QStringLiteral("115"), QStringLiteral("上"),
                   SheetKind::Weighted};
    auto file = ClassFile::Create(path, info, DesignSettings(SheetKind::Weighted), &error);
    if (!file)
        qFatal("%s", qPrintable(error));
    Batch b;
    for (int seat = 1; seat <= 2; ++seat) {
        Student s;
        s.seat = seat;
        s.name = QStringLiteral("學生%1").arg(seat);
        s.fields.assign(6, QString());
        b.inserts.push_back(s);
    }
    if (!file->apply(b, nullptr, &error))
        qFatal("%s", qPrintable(error));
}

// Runs act on the next modal dialog, once it is up and (for a file dialog) has listed its
// folder, so that whatever it probes there has been probed.
void WhenModal(std::function<void(QWidget *)> act)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QTest::qWait(qobject_cast<QFileDialog *>(modal) ? 600 : 50);
        act(modal);
    });
    timer->start();
}

void Accept(QWidget *modal, const QString &file)
{
    if (auto *name = modal->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        name->setText(file);
    static_cast<QDialog *>(modal)->accept();
}

// Types text into the cell under the header of the first student, then Enter.
bool TypeInto(MainWindow &w, const char *header, const QString &text)
{
    int column = -1;
    for (int c = 0; c < w.model().columnCount(); ++c)
        if (w.model().column(c).header == QString::fromUtf8(header))
            column = c;
    QApplication::setActiveWindow(&w);
    w.activateWindow();
    if (!QTest::qWaitForWindowActive(&w))
        return false;
    w.view().setFocus();
    w.view().setCurrentIndex(w.proxy().index(0, column));
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    const Student &s = w.file().students().front();
    return CellText(s, w.model().fileColumn(column)) == text &&
           w.proxy().index(0, column).data().toString() == text;
}

// The window's side: opens dir/a.tallyfen the way named, then follows the steps above.
int Child(const QString &way, const QString &dir)
{
    SetLanguage(Language::Chinese);
    const QString a = QDir(dir).filePath(QStringLiteral("a.tallyfen"));
    const QString b = QDir(dir).filePath(QStringLiteral("b.tallyfen"));
    if (way != u"new")
        MakeClass(a, "301");
    MakeClass(b, "302");
    QString error;
    MainWindow *host = nullptr;
    if (way != u"argument") {
        host = MainWindow::Open(b, &error);
        if (!host)
            qFatal("%s", qPrintable(error));
        host->show();
    }
    if (way == u"argument") {
        MainWindow::Open(a, &error);
    } else if (way == u"open") {
        WhenModal([&](QWidget *m) { Accept(m, a); });
        host->action(tallyfen::design::Command::Open)->trigger();
    } else if (way == u"recent") {
        MainWindow::AddRecentFile(a, classbook::ClassInfo{});
        QMenu *recent = host->action(tallyfen::design::Command::Recent)->menu();
        emit recent->aboutToShow();
        for (QAction *action : recent->actions())
            if (action->statusTip() == QFileInfo(a).absoluteFilePath())
                action->trigger();
    } else if (way == u"new") {
        WhenModal([&](QWidget *m) {
            m->findChildren<QLineEdit *>().front()->setText(QStringLiteral("a"));
            WhenModal([&](QWidget *m2) { Accept(m2, a); });
            static_cast<QDialog *>(m)->accept();
        });
        host->action(tallyfen::design::Command::NewClass)->trigger();
    }
    MainWindow *w = MainWindow::WindowOf(a);
    if (!w)
        qFatal("no window on %s: %s", qPrintable(a), qPrintable(error));
    w->show();
    if (!QTest::qWaitForWindowExposed(w))
        qFatal("the window did not show");
    // A new class starts empty.
    if (w->file().students().empty() && !w->addStudent(&error))
        qFatal("%s", qPrintable(error));
    if (!TypeInto(*w, "作業1", QStringLiteral("77")))
        qFatal("77 was not shown");
    Say(QStringLiteral("shown 77"));

    for (const auto command :
         {tallyfen::design::Command::Open, tallyfen::design::Command::Import,
          tallyfen::design::Command::Export, tallyfen::design::Command::NewClass,
          tallyfen::design::Command::SaveAs, tallyfen::design::Command::Print}) {
        WhenModal([](QWidget *m) { static_cast<QDialog *>(m)->reject(); });
        w->action(command)->trigger();
    }
    // What a component that is not ours may do (the print dialog's own file chooser, a
    // thumbnailer): read the class file and its log and index by content, and close them,
    // which drops every POSIX lock this process has on them, SQLite's included.
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile probe(a + QLatin1String(suffix));
        if (!probe.open(QIODevice::ReadOnly) || probe.read(64).isEmpty())
            qFatal("no probe of %s", suffix);
    }
    // Opening it again brings the same window back.
    if (MainWindow::Open(a, &error) != w)
        qFatal("a second window on the class");
    Say(ClassFile::Open(a, &error) ? QStringLiteral("second writer let in")
                                   : QStringLiteral("second writer refused: ") + error);
    if (!TypeInto(*w, "作業2", QStringLiteral("88")))
        qFatal("88 was not shown");
    Say(QStringLiteral("shown 88"));
    Say(QStringLiteral("ready"));

    // "type TEXT": one more score, into 作業3.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        input.setEnabled(false);
        char line[256];
        if (!std::fgets(line, sizeof line, stdin)) {
            QCoreApplication::quit();
            return;
        }
        const QString text = QString::fromUtf8(line).trimmed().section(u' ', 1);
        if (TypeInto(*w, "作業3", text))
            Say(QStringLiteral("shown ") + text);
        input.setEnabled(true);
    });
    return QCoreApplication::exec();
}

struct Run
{
    int status = -1;
    QString err;
};

Run Tallyfen(const QStringList &arguments)
{
    QProcess p;
    p.start(QStringLiteral(TALLYFEN_PROGRAM), arguments);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

ino_t Inode(const QString &path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

class TestClassLock : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SetLanguage(Language::English); }

    void windowHoldsItsClass_data()
    {
        QTest::addColumn<QString>("way");
        for (const char *way : {"argument", "open", "recent", "new"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }

    void windowHoldsItsClass()
    {
        QFETCH(QString, way);
        QTemporaryDir dir;
        const QString a = dir.filePath(QStringLiteral("a.tallyfen"));
        QProcess window;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        window.setProcessEnvironment(env);
        window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        window.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--child"), way, dir.path()});
        QVERIFY(window.waitForStarted());
        QStringList said;
        const auto waitFor = [&](const QString &line) {
            while (!said.contains(line)) {
                if (!window.canReadLine() && !window.waitForReadyRead(60000))
                    return false;
                while (window.canReadLine())
                    said << QString::fromUtf8(window.readLine()).trimmed();
            }
            return true;
        };
        QVERIFY2(waitFor(QStringLiteral("ready")), qPrintable(said.join(u'\n')));
        QVERIFY2(said.contains(
                     QStringLiteral("second writer refused: %1 已在另一個視窗或程式中開啟").arg(a)),
                 qPrintable(said.join(u'\n')));

        // A second writer here, the command line's too.
        QString error;
        QVERIFY(!ClassFile::Open(a, &error));
        QCOMPARE(error, QStringLiteral("%1 is open in another window or program").arg(a));
        bool held = false;
        QVERIFY(!ClassFile::Open(a, &error, ClassFile::Access::WriteOrRead, &held));
        QVERIFY(held);
        QCOMPARE(error, QStringLiteral("a.tallyfen is open in another program"));
        const QString roster = dir.filePath(QStringLiteral("roster.csv"));
        QFile csv(roster);
        QVERIFY(csv.open(QIODevice::WriteOnly));
        csv.write("seat,name\n1,改名\n");
        csv.close();
        const Run import = Tallyfen({QStringLiteral("import"), a, roster});
        QCOMPARE(import.status, 1);

        // Reads, many at once: each sees every score shown so far, and the log stays the
        // window's own.
        const ino_t log = Inode(a + QStringLiteral("-wal"));
        QVERIFY(log != 0);
        std::vector<std::unique_ptr<QProcess>> exports;
        for (int i = 0; i < 12; ++i) {
            auto &p = exports.emplace_back(std::make_unique<QProcess>());
            p->start(
                QStringLiteral(TALLYFEN_PROGRAM),
                {QStringLiteral("export"), a, dir.filePath(QStringLiteral("out%1.csv").arg(i))});
        }
        for (int i = 0; i < int(exports.size()); ++i) {
            QVERIFY(exports[i]->waitForFinished(60000));
            QVERIFY2(exports[i]->exitCode() == 0, exports[i]->readAllStandardError().constData());
            QFile out(dir.filePath(QStringLiteral("out%1.csv").arg(i)));
            QVERIFY(out.open(QIODevice::ReadOnly));
            const QByteArray text = out.readAll();
            QVERIFY2(text.contains(",77,88,"), text.constData());
        }
        // Nor does another program's plain SQLite connection, which folds the log into the
        // file and deletes it when it closes as the last one there: the window is still there,
        // whatever locks of its own SQLite its process lost.
        {
            sqlite3 *other = nullptr;
            QCOMPARE(sqlite3_open_v2(QFile::encodeName(a).constData(), &other,
                                     SQLITE_OPEN_READWRITE, nullptr),
                     SQLITE_OK);
            QCOMPARE(sqlite3_exec(other, "SELECT count(*) FROM student", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(other);
        }
        QCOMPARE(Inode(a + QStringLiteral("-wal")), log);
        const QString fds = QStringLiteral("/proc/%1/fd").arg(window.processId());
        bool logOpen = false;
        for (const QString &fd :
             QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString target = QFile::symLinkTarget(fds + u'/' + fd);
            QVERIFY2(!target.contains(QStringLiteral("(deleted)")), qPrintable(target));
            logOpen = logOpen || target.endsWith(QStringLiteral("a.tallyfen-wal"));
        }
        QVERIFY(logOpen);

        // A score typed after the reads, then the window is killed.
        window.write("type 99\n");
        QVERIFY2(waitFor(QStringLiteral("shown 99")), qPrintable(said.join(u'\n')));
        ::kill(pid_t(window.processId()), SIGKILL);
        QVERIFY(window.waitForFinished(10000));
        auto file = ClassFile::Open(a, &error);
        QVERIFY2(file, qPrintable(error));
        const Student &s = file->students().front();
        QCOMPARE(s.fields[0], QStringLiteral("77"));
        QCOMPARE(s.fields[1], QStringLiteral("88"));
        QCOMPARE(s.fields[2], QStringLiteral("99"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 4 && qstrcmp(argv[1], "--child") == 0) {
        QApplication app(argc, argv);
        return Child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }
    QCoreApplication app(argc, argv);
    TestClassLock test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_classlock.moc"
