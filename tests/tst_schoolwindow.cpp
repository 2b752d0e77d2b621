// SPDX-License-Identifier: MIT
// The window's 取回本機 and 學校管理 against a private cluster holding the trial school, driven
// through the real widgets: a section taken home from its window or the connect dialog opens as
// a class file holding every cell; a take cancelled, cut off or aimed at an open class file
// leaves nothing; the administrator's page adds a person, a class, a section and a student and
// imports a roster, stores every text as typed, and a refusal changes nothing and says why.

#include "classbook/classfile.h"
#include "classbook/scheme/templates.h"
#include "school/offline.h"
#include "school/sectionstore.h"
#include "tallyfen/admindialog.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/schoolconnect.h"
#include "tests/school_cluster.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QUrl>

using classbook::ClassFile;

namespace {

// Whether text holds the English or the Chinese of a message (the window may show either).
bool Says(const QString &text, const char *english, const char *chinese)
{
    // The match is a case-sensitive search for a fragment, so a caller passes the part of a
    // message that does not vary and leaves out names or numbers around it.
    return text.contains(QString::fromUtf8(english)) || text.contains(QString::fromUtf8(chinese));
}

// Types text into a field as a teacher does: keys for ASCII, the input method's commits for
// the rest (QTest's keys carry Latin-1 only).
void Type(QWidget *field, const QString &text)
{
    // Text is walked one UTF-16 unit at a time and sent synchronously, so a mixed text such as
    // 作業1:40 arrives in order: two commits, then four keys. A character outside the basic plane
    // would go out as two halves; the texts typed here have none.
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(field, char(c.unicode()));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            // sendEvent delivers before it returns and does not take ownership, which is why the
            // event can live on the stack.
            QApplication::sendEvent(field, &commit);
        }
    }
}

// The names in a folder, hidden ones too.
QStringList Entries(const QString &folder)
{
    // An empty folder gives an empty list, so callers can compare with QStringList() to prove that
    // nothing was left behind.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// Finds an action by object name, which does not depend on the window's language, one level deep
// in every menu of the bar. Each entry of the bar must carry a menu. Null means no such action,
// and adminOffered relies on that to prove that a teacher's window has no administration entry.
QAction *FileAction(QMainWindow &window, const QString &name)
{
    for (QAction *menu : window.menuBar()->actions())
        for (QAction *action : menu->menu()->actions())
            if (action->objectName() == name)
                return action;
    return nullptr;
}

} // namespace

// Drives the widgets against one cluster that all the tests share. Qt Test runs the private slots
// in the order declared, with initTestCase first and cleanupTestCase last, so what adminAdds
// stores is still there for the tests after it. A new test must therefore not assume a fresh
// school: take counts() at its own start, and leave section 1 alone, whose cells takeHome counts.
class TestSchoolWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void takeHome_data();
    void takeHome();
    void takeLeavesNothing_data();
    void takeLeavesNothing();
    void adminOffered_data();
    void adminOffered();
    void adminAdds();
    void adminRefuses_data();
    void adminRefuses();
    void adminImportCancelled();

private:
    // The socket folder takes the host's place: the PostgreSQL client reads a host that begins
    // with a slash as the folder of a Unix socket, and the port then picks the socket file in it.
    school::Login login(const QString &user) const
    {
        return {m_cluster->socketFolder(), 5432, QStringLiteral("school"), user,
                m_cluster->password(user)};
    }
    QString address() const
    {
        return QStringLiteral("postgresql://%1/school")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_cluster->socketFolder())));
    }
    // teacher1's section 301 國文 in its window.
    std::unique_ptr<tallyfen::SchemeWindow> sectionWindow();
    std::unique_ptr<tallyfen::AdminDialog> adminDialog(const QString &user);
    QString value(const QString &sql, const QVariantList &values = {});
    // The counts a refusal must leave as they were.
    QString counts();
    // Puts the header line above rows and returns the file's path, or an empty string if it cannot
    // be written. The header is row 1 of the file, so the first line of rows is row 2 in the
    // page's messages.
    QString writeRoster(const QString &name, const QString &rows);

    // Stays null when initTestCase skips for want of PostgreSQL; the tests check it before they
    // touch the server.
    std::unique_ptr<SchoolCluster> m_cluster;
    // The tests' own view of the database, apart from the connections under test. It has to be let
    // go before m_cluster is.
    QSqlDatabase m_super;
    QTemporaryDir m_dir;
};

void TestSchoolWindow::initTestCase()
{
    // Sends the standard writable locations to test folders, so that the run does not touch the
    // user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
    // Points the session bus at a socket that does not exist, so a connection tried after this
    // line finds no desktop service to answer it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb")))
        QSKIP("PostgreSQL 15 is not installed (apt-get install postgresql-15): no school engine");
    // The steps below build on each other: the server must run before the schema is migrated, and
    // the schema must exist before the trial school is loaded into it.
    m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    QCOMPARE(m_cluster->migrate(), 0);
    QVERIFY2(m_cluster->loadDemo({QStringLiteral("teacher1"), QStringLiteral("admin1")}),
             qPrintable(m_cluster->error()));
    // A superuser is not held back by grants or row policies, so value() and counts() see every
    // row, whichever login a test uses.
    m_super = m_cluster->connect(QStringLiteral("postgres"));
    QVERIFY(m_super.isOpen());
    // Cells the copy must carry as typed: a mark that is no number, a comment of two lines.
    value(QStringLiteral("UPDATE school.score SET text = '缺', mark = NULL WHERE student_id = 2 "
                         "AND item_id = (SELECT i.id FROM school.item i JOIN school.scheme sc ON "
                         "sc.id = i.scheme_id WHERE sc.section_id = 1 AND i.name = '作業1')"));
    // The doubled backslash in the source reaches the server as \n, which the E'' string turns
    // into a real line break. That gives the comment its two lines.
    value(QStringLiteral("UPDATE school.comment SET text = E'上課專心\\n作業準時' WHERE "
                         "class_id = 1 AND student_id = 3"));
}

void TestSchoolWindow::cleanupTestCase()
{
    // The handle goes first, so that the connection is closed while its server is still running.
    m_super = QSqlDatabase();
    m_cluster.reset();
}

// Runs one statement as the superuser and returns the first column of its first row as text.
// Values are bound in order to the question marks. A failed statement is logged and gives an empty
// string, so in a comparison it shows up as a mismatch; an UPDATE, which has no row, gives an
// empty string too.
QString TestSchoolWindow::value(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(m_super);
    q.prepare(sql);
    for (int i = 0; i < values.size(); ++i)
        q.bindValue(i, values[i]);
    if (!q.exec()) {
        qWarning() << sql << q.lastError().text();
        return {};
    }
    return q.next() ? q.value(0).toString() : QString();
}

// Joins nine counts into one string, so a single comparison covers them all. Roles are counted
// beside the tables because adding a person also makes a database role, which a refusal must not
// leave behind. A row altered in place does not show here, only rows added or removed.
QString TestSchoolWindow::counts()
{
    return value(QStringLiteral(
        "SELECT concat_ws(' ', (SELECT count(*) FROM pg_roles), (SELECT count(*) FROM "
        "school.person), (SELECT count(*) FROM school.term), (SELECT count(*) FROM school.class), "
        "(SELECT count(*) FROM school.subject), (SELECT count(*) FROM school.section), (SELECT "
        "count(*) FROM school.item), (SELECT count(*) FROM school.student), (SELECT count(*) FROM "
        "school.enrolment))"));
}

QString TestSchoolWindow::writeRoster(const QString &name, const QString &rows)
{
    const QString path = m_dir.filePath(name);
    QFile csv(path);
    if (!csv.open(QIODevice::WriteOnly))
        return {};
    // The text is written as UTF-8 without a byte order mark. The file is closed, and so flushed,
    // when csv goes out of scope on return, before a caller hands the path to the page.
    csv.write((QStringLiteral("班級,座號,學號,姓名\n") + rows).toUtf8());
    return path;
}

// Opens section 1 on a connection of its own. The server passes to the store and the store to the
// window, so destroying the window ends the connection as well. A failed login or open is logged
// and gives null, which callers must check.
std::unique_ptr<tallyfen::SchemeWindow> TestSchoolWindow::sectionWindow()
{
    auto server = std::make_unique<school::Server>();
    if (const school::Result r = server->open(login(QStringLiteral("teacher1"))); !r) {
        qWarning("%s", qPrintable(r.message));
        return nullptr;
    }
    QString error;
    std::unique_ptr<school::SectionStore> store =
        school::SectionStore::Open(std::move(server), 1, &error);
    if (!store) {
        qWarning("%s", qPrintable(error));
        return nullptr;
    }
    return std::make_unique<tallyfen::SchemeWindow>(std::move(store));
}

// Logs in as user and returns the page already shown, or null after logging why the login failed.
// The page takes over the connection. It starts on year 116, where the tests add new classes; the
// refusals that need a class of the trial school switch to 115 themselves.
std::unique_ptr<tallyfen::AdminDialog> TestSchoolWindow::adminDialog(const QString &user)
{
    auto server = std::make_unique<school::Server>();
    if (const school::Result r = server->open(login(user)); !r) {
        qWarning("%s", qPrintable(r.message));
        return nullptr;
    }
    auto dialog = std::make_unique<tallyfen::AdminDialog>(std::move(server));
    dialog->year().setText(QStringLiteral("116"));
    // Index 0 is the term stored as 上, which adminAdds looks for in its query.
    dialog->term().setCurrentIndex(0);
    dialog->show();
    return dialog;
}

void TestSchoolWindow::takeHome_data()
{
    QTest::addColumn<bool>("fromDialog");
    QTest::newRow("檔案 › 取回本機 in the section's window") << false;
    QTest::newRow("取回本機 in the connect dialog") << true;
}

// The file dialog's name without a suffix gets .tallyfen; the copy opens when asked, as a
// scheme class of the section holding every cell as the server has it, and its record names
// where it came from. Nothing else is left beside it.
void TestSchoolWindow::takeHome()
{
    if (!m_cluster)
        QSKIP("no school engine");
    QFETCH(bool, fromDialog);
    // A new folder for each row, so its whole listing can be compared at the end.
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("301 國文"));
    QStringList asked;
    QTimer poll;
    // The take runs its dialogs modally, so the call that starts it does not return until they are
    // answered. This timer fires inside their event loops and plays the teacher. With no modal
    // widget both casts give null and the tick does nothing.
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            asked << files->windowTitle();
            // fileNameEdit is the name field inside Qt's own file dialog; a native dialog would
            // have no such child to find.
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            // Queued, so that the slot has returned before the dialog closes. The call goes by
            // name because QFileDialog declares accept() protected.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // Every box is recorded with its name and text, so a failed check below prints what
            // came up. One that was not expected is rejected, or the take would wait on it for
            // good.
            asked << box->objectName() + QLatin1Char(':') + box->text();
            if (box->objectName() == u"takenHome")
                QTest::mouseClick(box->button(QMessageBox::Open), Qt::LeftButton);
            else
                box->reject();
        }
    });
    poll.start(50);
    std::unique_ptr<tallyfen::SchemeWindow> window;
    std::unique_ptr<tallyfen::ConnectDialog> dialog;
    if (fromDialog) {
        dialog = std::make_unique<tallyfen::ConnectDialog>(address());
        dialog->user().setText(QStringLiteral("teacher1"));
        dialog->password().setText(m_cluster->password(QStringLiteral("teacher1")));
        dialog->show();
        // The click has to carry the login through before it returns, as the buttons are checked
        // straight after it.
        QTest::mouseClick(&dialog->connectButton(), Qt::LeftButton);
        QVERIFY2(dialog->takeHomeButton().isEnabled(), qPrintable(dialog->message()));
        QVERIFY(!dialog->adminButton().isEnabled());
        // Returns once the file dialog and the closing box have been answered by the timer, just
        // as trigger() does in the other branch.
        QTest::mouseClick(&dialog->takeHomeButton(), Qt::LeftButton);
    } else {
        window = sectionWindow();
        QVERIFY(window);
        window->show();
        QAction *take = FileAction(*window, QStringLiteral("takeHome"));
        QVERIFY(take && take->isEnabled());
        take->trigger();
    }
    poll.stop();
    const QString path = target + QStringLiteral(".tallyfen");
    // Exactly two dialogs in this order: the file dialog, then the box that offers to open the
    // copy. The size is tested first, which keeps asked[1] within bounds.
    QVERIFY2(asked.size() == 2 && asked[1].startsWith(QStringLiteral("takenHome:")),
             qPrintable(asked.join(u'\n')));

    // The copy was opened in a window of its own.
    tallyfen::SchemeWindow *opened = nullptr;
    // The take hands back no pointer to the window it opened, so the window is looked for among
    // the top-level ones by its file. Comparing QFileInfo rather than strings lets two spellings
    // of one path match.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *scheme = qobject_cast<tallyfen::SchemeWindow *>(w);
            scheme && QFileInfo(scheme->file().path()) == QFileInfo(path))
            opened = scheme;
    QVERIFY(opened);
    QCOMPARE(opened->file().info().name, QStringLiteral("301 國文"));
    // The window must let go of the file before the folder is listed and the copy is opened again.
    // processEvents then runs what the closing has queued.
    delete opened;
    QCoreApplication::processEvents();
    // One exact name, so a temporary or hidden file left beside the copy would fail here.
    QCOMPARE(Entries(dir.path()), QStringList{QFileInfo(path).fileName()});

    QString error;
    // Read again from disk, so the checks below see what was saved and not what a window held.
    std::unique_ptr<ClassFile> copy = ClassFile::Open(path, &error);
    QVERIFY2(copy, qPrintable(error));
    school::CopyOrigin origin;
    QVERIFY2(school::OriginOf(*copy, &origin, &error), qPrintable(error));
    QCOMPARE(origin.section, qint64(1));
    QCOMPARE(origin.login.user, QStringLiteral("teacher1"));
    // The record keeps who took the copy but must not carry the password into a file that can be
    // passed around.
    QVERIFY(origin.login.password.isEmpty());
    // Every cell: each enrolled student's score of each item, and their comment.
    const classbook::Subject &subject = copy->subjects().front();
    std::map<QString, QString> items; // name -> the file's item id
    // The server's query gives item names while the file keys its marks by its own ids; this map
    // joins the two. Only the root's direct children are read, and the size check below shows that
    // both items sit there under different names.
    for (const auto &node : subject.scheme.root.children)
        items[node.name] = node.id;
    QCOMPARE(items.size(), size_t(2));
    QSqlQuery q(m_super);
    // One row for each pair of student and item. The left joins keep pairs that have no score or
    // comment, and coalesce turns those into empty text, so blank cells are compared too.
    QVERIFY(q.exec(QStringLiteral(
        "SELECT e.seat, st.number, st.name, i.name, coalesce(s.text, ''), coalesce(c.text, '') "
        "FROM school.enrolment e JOIN school.student st ON st.id = e.student_id JOIN "
        "school.section se ON se.class_id = e.class_id JOIN school.scheme sc ON sc.section_id = "
        "se.id JOIN school.item i ON i.scheme_id = sc.id LEFT JOIN school.score s ON s.item_id = "
        "i.id AND s.student_id = e.student_id LEFT JOIN school.comment c ON c.class_id = "
        "e.class_id AND c.student_id = e.student_id WHERE se.id = 1 ORDER BY e.seat, i.position")));
    int cells = 0;
    while (q.next()) {
        const classbook::Student *s = nullptr;
        // Matched by student number alone, so that a wrong seat or name is reported by its own
        // check below instead of as a missing student.
        for (const classbook::Student &candidate : copy->students())
            if (candidate.number == q.value(1).toString())
                s = &candidate;
        QVERIFY2(s, qPrintable(q.value(1).toString()));
        QCOMPARE(s->seat, q.value(0).toInt());
        QCOMPARE(s->name, q.value(2).toString());
        const auto marks = s->marks.find(subject.id);
        // A blank cell may lack the subject's entry or just the item's; both read as empty text.
        // The test for a missing entry has to come first, since at() throws on one.
        const QString mark =
            marks == s->marks.end() || !marks->second.count(items.at(q.value(3).toString()))
                ? QString()
                : marks->second.at(items.at(q.value(3).toString()));
        QCOMPARE(mark, q.value(4).toString());
        // A comment belongs to the student and not to an item, so it is compared once for each of
        // the student's two rows.
        QCOMPARE(s->comment, q.value(5).toString());
        ++cells;
    }
    // Three students times two items. Without this count, a query that returned no rows would pass
    // the loop unnoticed.
    QCOMPARE(cells, 6);
    // The loop proves that each of the server's students is in the copy; this proves that the copy
    // holds nobody else.
    QCOMPARE(copy->students().size(), size_t(3));
}

void TestSchoolWindow::takeLeavesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("取消 while the server is slow") << QStringLiteral("cancel");
    QTest::newRow("the connection cut mid-take") << QStringLiteral("cut");
    QTest::newRow("the target an open class file") << QStringLiteral("open");
}

// A take stopped by the teacher or the server, or aimed at a class file open in a window, leaves
// nothing beside the target (no hidden file either, even once the abandoned take has ended) and
// the open file as it was; the window says why, and a file dialog is asked again for a new
// name.
void TestSchoolWindow::takeLeavesNothing()
{
    if (!m_cluster)
        QSKIP("no school engine");
    QFETCH(QString, how);
    QTemporaryDir dir;
    QString target = dir.filePath(QStringLiteral("copy.tallyfen"));
    std::unique_ptr<QMainWindow> open;
    if (how == u"open") {
        QString error;
        classbook::ClassInfo info;
        // Named unlike the section being taken, so the check at the end can tell this file from
        // one that was overwritten.
        info.name = QStringLiteral("302");
        info.sheet = classbook::SheetKind::Scheme;
        const classbook::scheme::Scheme scheme =
            *classbook::scheme::Template(classbook::scheme::TemplateNames().front());
        QVERIFY2(ClassFile::Create(target, info, {}, &error, &scheme), qPrintable(error));
        // OpenClassWindow returns a bare pointer, and open takes ownership so that the window can
        // be closed before the file is read again.
        open.reset(tallyfen::OpenClassWindow(target, &error));
        QVERIFY2(open, qPrintable(error));
        open->show();
    }
    // Opened before the lock is taken, so that only the take itself can run into it.
    std::unique_ptr<tallyfen::SchemeWindow> window = sectionWindow();
    QVERIFY(window);
    window->show();
    // The take waits on the server until the lock is let go.
    QSqlDatabase locker = m_cluster->connect(QStringLiteral("postgres"));
    QSqlQuery lock(locker);
    // LOCK TABLE needs a transaction and holds until it ends, so the lock gets a connection of its
    // own. That leaves m_super free to look at the sessions and to cut one.
    QVERIFY(locker.transaction());
    // ACCESS EXCLUSIVE is the mode that holds up even a plain SELECT; a weaker one would let the
    // take read its scores and finish.
    QVERIFY(lock.exec(QStringLiteral("LOCK TABLE school.score IN ACCESS EXCLUSIVE MODE")));

    QStringList said;
    int fileDialogs = 0;
    bool stopped = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *files = qobject_cast<QFileDialog *>(modal)) {
            // Only the first dialog is given the target. Giving it again to the second would
            // repeat the same refusal without end.
            if (++fileDialogs > 1) {
                files->reject(); // asked again: the teacher gives up
                return;
            }
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(target);
            // Here the target may already exist, and then accept() puts up a question of its own
            // and waits. Queued, it runs after this slot has returned, so the timer can fire again
            // and answer that question.
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        } else if (auto *box = qobject_cast<QMessageBox *>(modal)) {
            // A box whose parent is the file dialog is Qt's question about replacing the file. It
            // is answered and left out of said, which holds just the window's own messages.
            if (qobject_cast<QFileDialog *>(box->parentWidget())) {
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); // replace it
                return;
            }
            said << box->text();
            box->reject();
        } else if (auto *progress = qobject_cast<QProgressDialog *>(modal); progress && !stopped) {
            // Set before acting, because the progress dialog can still be up at the next tick and
            // must not be clicked or cut twice.
            stopped = true;
            if (how == u"cancel") {
                QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
            } else {
                QSqlQuery cut(m_super);
                // Picks teacher1's session that is waiting on a lock, which is the take. The
                // window's own connection, idle under the same login, is left alone. A QVERIFY
                // that fails here leaves the slot, not the test.
                QVERIFY(cut.exec(QStringLiteral(
                    "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = "
                    "'teacher1' AND wait_event_type = 'Lock'")));
            }
        }
    });
    poll.start(50);
    FileAction(*window, QStringLiteral("takeHome"))->trigger();
    poll.stop();
    // After 取消 the abandoned take is still blocked on the server. It can end and clean up only
    // once this lock is gone, so the rollback comes before the checks.
    QVERIFY(locker.rollback());
    // The query goes before the connection it ran on; dropping both handles closes the extra
    // session.
    lock = QSqlQuery();
    locker = QSqlDatabase();

    if (how == u"cancel") {
        QVERIFY(stopped);
        QVERIFY2(Says(window->statusBar()->currentMessage(), "cancelled", "已取消"),
                 qPrintable(window->statusBar()->currentMessage()));
        // A take the teacher stopped is reported in the status bar alone, with no box to dismiss.
        QVERIFY2(said.isEmpty(), qPrintable(said.join(u'\n')));
        // The abandoned take ends once the server answers (its connection then closes, the
        // file made) and removes what it made.
        QTRY_COMPARE(value(QStringLiteral(
                         "SELECT count(*) FROM pg_stat_activity WHERE usename = 'teacher1'")),
                     QStringLiteral("1"));
        // Retried as well, because the file is removed at some point after the session has closed.
        QTRY_COMPARE(Entries(dir.path()), QStringList());
    } else if (how == u"cut") {
        QVERIFY(stopped);
        QCOMPARE(said.size(), 1);
        QVERIFY2(Says(said[0], "connection", "連線"), qPrintable(said[0]));
        // Compared at once, without retries: the error has been shown by now, so the clean-up must
        // already be done.
        QCOMPARE(Entries(dir.path()), QStringList());
    } else {
        QVERIFY(!stopped); // nothing was asked of the server
        // The first dialog's name was refused and a second dialog came up, which the timer
        // rejected.
        QCOMPARE(fileDialogs, 2);
        QCOMPARE(said.size(), 1);
        QVERIFY2(Says(said[0], "open in a window", "正在視窗中開啟"), qPrintable(said[0]));
        QCOMPARE(open->windowTitle().isEmpty(), false);
        const QStringList left = Entries(dir.path());
        // The open class file may have companions that share its name, so names are checked by
        // prefix instead of against an exact list.
        for (const QString &name : left)
            QVERIFY2(name.startsWith(QStringLiteral("copy.tallyfen")), qPrintable(name));
        open.reset();
        QString error;
        std::unique_ptr<ClassFile> kept = ClassFile::Open(target, &error);
        QVERIFY2(kept, qPrintable(error));
        QCOMPARE(kept->info().name, QStringLiteral("302"));
        // An empty record shows that the take did not turn this file into a school copy.
        QVERIFY(kept->schoolCopy().isEmpty());
    }
}

void TestSchoolWindow::adminOffered_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("offered");
    QTest::newRow("an administrator") << QStringLiteral("admin1") << true;
    QTest::newRow("a teacher") << QStringLiteral("teacher1") << false;
}

// 學校管理 is offered where the server says the login is an administrator, and opens the page.
void TestSchoolWindow::adminOffered()
{
    if (!m_cluster)
        QSKIP("no school engine");
    QFETCH(QString, user);
    QFETCH(bool, offered);
    tallyfen::ConnectDialog dialog(address());
    dialog.user().setText(user);
    dialog.password().setText(m_cluster->password(user));
    dialog.show();
    QTest::mouseClick(&dialog.connectButton(), Qt::LeftButton);
    // Proves that the login worked before the next line looks at the button. Otherwise a failed
    // login would pass as a teacher who is not offered the page.
    QVERIFY2(dialog.sections().isEnabled(), qPrintable(dialog.message()));
    QCOMPARE(dialog.adminButton().isEnabled(), offered);
    if (!offered) {
        std::unique_ptr<tallyfen::SchemeWindow> window = sectionWindow();
        QVERIFY(window);
        // For a teacher the entry must be absent, not merely disabled, so null is the result
        // wanted.
        QVERIFY(!FileAction(*window, QStringLiteral("schoolAdmin")));
        return;
    }
    bool shown = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        // The page opens modally inside the click below; rejecting it here is what lets that click
        // return.
        if (auto *page = qobject_cast<tallyfen::AdminDialog *>(QApplication::activeModalWidget())) {
            shown = true;
            page->reject();
        }
    });
    poll.start(50);
    QTest::mouseClick(&dialog.adminButton(), Qt::LeftButton);
    poll.stop();
    QVERIFY(shown);
}

// Each page through its fields and buttons: a person who can then log in with the password
// typed twice (the fields emptied at once), a class whose name reads as SQL, its section with
// items, a student, and a roster whose names read as SQL; every text is stored as typed.
void TestSchoolWindow::adminAdds()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<tallyfen::AdminDialog> page = adminDialog(QStringLiteral("admin1"));
    QVERIFY(page);
    // Reads the page's message at each call, so it judges the latest step.
    const auto said = [&](const char *english, const char *chinese) {
        return Says(page->message(), english, chinese);
    };

    // The pages go by index: 0 person, 1 class, 2 section, 3 student, 4 roster.
    page->pages().setCurrentIndex(0);
    Type(&page->personLogin(), QStringLiteral("wang"));
    Type(&page->personName(), QStringLiteral("王老師"));
    // Groups 0 and 1 are ticked and no other. The role query below expects teacher and 導師 from
    // them, and no membership of admin.
    QTest::mouseClick(&page->group(0), Qt::LeftButton);
    QTest::mouseClick(&page->group(1), Qt::LeftButton);
    Type(&page->password(), QStringLiteral("first-pass-1"));
    Type(&page->passwordAgain(), QStringLiteral("first-pass-1"));
    QTest::mouseClick(&page->addPerson(), Qt::LeftButton);
    QVERIFY2(said("added wang", "已新增 wang"), qPrintable(page->message()));
    QVERIFY(page->password().text().isEmpty() && page->passwordAgain().text().isEmpty());
    QCOMPARE(value(QStringLiteral("SELECT display_name FROM school.person WHERE login = 'wang'")),
             QStringLiteral("王老師"));
    // The driver returns a boolean, which value() turns into the text true.
    QCOMPARE(value(QStringLiteral("SELECT pg_has_role('wang', 'teacher', 'MEMBER') AND "
                                  "pg_has_role('wang', '導師', 'MEMBER') AND NOT "
                                  "pg_has_role('wang', 'admin', 'MEMBER')")),
             QStringLiteral("true"));
    QVERIFY(m_cluster->connect(QStringLiteral("wang"), QStringLiteral("first-pass-1")).isOpen());
    QVERIFY(!page->message().contains(QStringLiteral("first-pass-1")));

    // Pasted into a statement, this name would close the string and the bracket, drop the score
    // table and comment out the rest. It serves as the class on three pages, so looking a class up
    // by name is tried as well as storing it.
    const QString hostile = QStringLiteral("4'); DROP TABLE school.score; --");
    page->pages().setCurrentIndex(1);
    Type(&page->className(), hostile);
    Type(&page->homeroom(), QStringLiteral("wang"));
    QTest::mouseClick(&page->addClass(), Qt::LeftButton);
    QVERIFY2(page->message().contains(hostile), qPrintable(page->message()));
    // The year and the half are those set by adminDialog, so this also checks that the class
    // landed in the chosen term.
    QCOMPARE(value(QStringLiteral("SELECT c.homeroom FROM school.class c JOIN school.term t ON "
                                  "t.id = c.term_id WHERE c.name = ? AND t.year = 116 AND t.half "
                                  "= '上'"),
                   {hostile}),
             QStringLiteral("wang"));

    page->pages().setCurrentIndex(2);
    Type(&page->sectionClass(), hostile);
    Type(&page->subject(), QStringLiteral("英語"));
    Type(&page->teacher(), QStringLiteral("wang"));
    // Emptied first, because Type adds to whatever the field already holds.
    page->items().clear();
    Type(&page->items(), QStringLiteral("作業1:40,期中考:60"));
    QTest::mouseClick(&page->addSection(), Qt::LeftButton);
    QVERIFY2(said("added section", "已新增科目"), qPrintable(page->message()));
    // Rebuilds the typed text from the stored rows in their order, so one comparison checks names,
    // weights and positions.
    QCOMPARE(value(QStringLiteral(
                 "SELECT string_agg(i.name || ':' || i.weight, ',' ORDER BY i.position) FROM "
                 "school.section se JOIN school.subject su ON su.id = se.subject_id JOIN "
                 "school.scheme sc ON sc.section_id = se.id JOIN school.item i ON i.scheme_id = "
                 "sc.id WHERE se.teacher = 'wang' AND su.name = '英語'")),
             QStringLiteral("作業1:40,期中考:60"));

    page->pages().setCurrentIndex(3);
    Type(&page->enrolClass(), hostile);
    page->seat().setValue(7);
    Type(&page->number(), QStringLiteral("1160407"));
    Type(&page->studentName(), QStringLiteral("林小明"));
    QTest::mouseClick(&page->enrol(), Qt::LeftButton);
    QVERIFY2(said("enrolled 1160407", "1160407"), qPrintable(page->message()));
    QCOMPARE(value(QStringLiteral("SELECT e.seat || st.name FROM school.enrolment e JOIN "
                                  "school.student st ON st.id = e.student_id WHERE st.number = "
                                  "'1160407'")),
             QStringLiteral("7林小明"));

    // The roster through its button and the file dialog.
    const QString name = QStringLiteral("x'); DELETE FROM school.student; --");
    // The second name is quoted as CSV: the outer quotes delimit the field and each doubled quote
    // inside stands for one, so "王""小明""" reads as 王"小明". The rows hold three students in two
    // classes, 402 and 403, as the message must say.
    const QString roster = writeRoster(
        QStringLiteral("roster.csv"),
        QStringLiteral(
            "402,1,1160501,\"%1\"\n402,2,1160502,\"王\"\"小明\"\"\"\n403,1,1160601,林一\n")
            .arg(name));
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(roster);
            QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
        }
    });
    poll.start(50);
    page->pages().setCurrentIndex(4);
    QTest::mouseClick(&page->importRoster(), Qt::LeftButton);
    poll.stop();
    QVERIFY2(said("imported 3 students in 2 classes", "3"), qPrintable(page->message()));
    // The two prefixes match the roster's 1160501, 1160502 and 1160601 and leave out 1160407, who
    // was enrolled by hand above.
    QCOMPARE(value(QStringLiteral("SELECT string_agg(c.name || '/' || e.seat || '/' || st.name, "
                                  "'|' ORDER BY st.number) FROM school.enrolment e JOIN "
                                  "school.student st ON st.id = e.student_id JOIN school.class c "
                                  "ON c.id = e.class_id WHERE st.number LIKE '11605%' OR "
                                  "st.number LIKE '11606%'")),
             QStringLiteral("402/1/%1|402/2/王\"小明\"|403/1/林一").arg(name));
    // This test adds four students, one by hand and three by roster. More than six in all means
    // that earlier students are still there and the DELETE in the name did not run.
    QVERIFY(value(QStringLiteral("SELECT count(*) FROM school.student")).toInt() > 6);
}

void TestSchoolWindow::adminRefuses_data()
{
    // user logs in to the page, what picks the fields to fill in, and the last two are fragments
    // of the refusal, of which one must appear.
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("a login taken") << QStringLiteral("admin1") << QStringLiteral("person taken")
                                   << QStringLiteral("is taken") << QStringLiteral("已經有人用了");
    QTest::newRow("two passwords that differ")
        << QStringLiteral("admin1") << QStringLiteral("person differ")
        << QStringLiteral("passwords differ") << QStringLiteral("密碼不一樣");
    QTest::newRow("a class the term has")
        << QStringLiteral("admin1") << QStringLiteral("class")
        << QStringLiteral("give another name") << QStringLiteral("請換一個名稱");
    QTest::newRow("a teacher the school lacks")
        << QStringLiteral("admin1") << QStringLiteral("section")
        << QStringLiteral("add the person first") << QStringLiteral("請先新增這位人員");
    QTest::newRow("a seat another student holds")
        << QStringLiteral("admin1") << QStringLiteral("enrol")
        << QStringLiteral("give another seat") << QStringLiteral("換一個座號");
    QTest::newRow("a roster with one bad row")
        << QStringLiteral("admin1") << QStringLiteral("roster")
        << QStringLiteral("bad.csv: row 3: a row needs its class")
        << QStringLiteral("bad.csv：第 3 列");
    // The page is built directly, past the connect dialog's disabled button. The class typed is
    // one the term already has, so the refusal for lack of rights must win over the one about the
    // name.
    QTest::newRow("a teacher's login on the page")
        << QStringLiteral("teacher1") << QStringLiteral("class")
        << QStringLiteral("only the school's administrators") << QStringLiteral("只有學校的管理者");
}

// A refusal, by the page or the server, changes nothing at all and says why and what to do.
void TestSchoolWindow::adminRefuses()
{
    if (!m_cluster)
        QSKIP("no school engine");
    QFETCH(QString, user);
    QFETCH(QString, what);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    std::unique_ptr<tallyfen::AdminDialog> page = adminDialog(user);
    QVERIFY(page);
    const QString before = counts();
    if (what.startsWith(QStringLiteral("person"))) {
        // Each case has a single fault. For a taken login the passwords agree; for differing
        // passwords the login is new and the two are pass-1 and pass-2.
        Type(&page->personLogin(),
             what == u"person taken" ? QStringLiteral("teacher1") : QStringLiteral("nobody_yet"));
        Type(&page->personName(), QStringLiteral("某老師"));
        QTest::mouseClick(&page->group(0), Qt::LeftButton);
        Type(&page->password(), QStringLiteral("pass-1"));
        Type(&page->passwordAgain(),
             what == u"person taken" ? QStringLiteral("pass-1") : QStringLiteral("pass-2"));
        QTest::mouseClick(&page->addPerson(), Qt::LeftButton);
        // The passwords must be wiped after a refusal too, not just after a success.
        QVERIFY(page->password().text().isEmpty() && page->passwordAgain().text().isEmpty());
    } else if (what == u"class") {
        // Replaces the 116 set by adminDialog, since 301 is a class of the trial school's year
        // 115.
        page->year().setText(QStringLiteral("115"));
        Type(&page->className(), QStringLiteral("301"));
        QTest::mouseClick(&page->addClass(), Qt::LeftButton);
    } else if (what == u"section") {
        page->year().setText(QStringLiteral("115"));
        Type(&page->sectionClass(), QStringLiteral("302"));
        // Subjects are among the counts, so one added on the way to the refusal would show up
        // there.
        Type(&page->subject(), QStringLiteral("理化"));
        Type(&page->teacher(), QStringLiteral("no_such_teacher"));
        QTest::mouseClick(&page->addSection(), Qt::LeftButton);
    } else if (what == u"enrol") {
        page->year().setText(QStringLiteral("115"));
        Type(&page->enrolClass(), QStringLiteral("301"));
        page->seat().setValue(1);
        // A new number on a seat already held: the student must not be left behind when the
        // enrolment is refused.
        Type(&page->number(), QStringLiteral("1159999"));
        Type(&page->studentName(), QStringLiteral("新同學"));
        QTest::mouseClick(&page->enrol(), Qt::LeftButton);
    } else {
        // The first row is good and the second lacks its seat. With the header as row 1 the bad
        // one is row 3, as the message says. The good row and its new class 998 must not be kept
        // either.
        const QString bad = writeRoster(QStringLiteral("bad.csv"),
                                        QStringLiteral("998,1,B1,好學生\n998,,B2,沒座號\n"));
        QVERIFY(!page->importFile(bad));
    }
    QVERIFY2(page->message().contains(english) || page->message().contains(chinese),
             qPrintable(page->message()));
    QVERIFY2(Says(page->message(), "nothing was changed", "沒有做任何變更"),
             qPrintable(page->message()));
    // The message's claim that nothing was changed is held against the database itself.
    QCOMPARE(counts(), before);
}

// A roster's import runs with a progress dialog; 取消 there rolls the whole of it back.
void TestSchoolWindow::adminImportCancelled()
{
    if (!m_cluster)
        QSKIP("no school engine");
    std::unique_ptr<tallyfen::AdminDialog> page = adminDialog(QStringLiteral("admin1"));
    QVERIFY(page);
    const QString roster = writeRoster(QStringLiteral("slow.csv"),
                                       QStringLiteral("501,1,1170101,甲\n501,2,1170102,乙\n"));
    const QString before = counts();
    // The import waits on the server until the lock is let go, after 取消.
    QSqlDatabase locker = m_cluster->connect(QStringLiteral("postgres"));
    QSqlQuery lock(locker);
    QVERIFY(locker.transaction());
    // Enrolments are what the import has to write, so it stalls here long enough for the progress
    // dialog to come up and be clicked.
    QVERIFY(lock.exec(QStringLiteral("LOCK TABLE school.enrolment IN ACCESS EXCLUSIVE MODE")));
    bool cancelled = false;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *progress = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
        if (!progress || cancelled)
            return;
        cancelled = true;
        // The click comes while the import is still blocked, so it cannot finish first. The lock
        // is then let go in this same slot, because the lines after importFile run only once it
        // has returned.
        QTest::mouseClick(progress->findChild<QPushButton *>(), Qt::LeftButton);
        locker.rollback();
    });
    poll.start(50);
    QVERIFY(!page->importFile(roster));
    poll.stop();
    lock = QSqlQuery();
    locker = QSqlDatabase();
    QVERIFY(cancelled);
    QVERIFY2(Says(page->message(), "import cancelled", "已取消匯入名單"),
             qPrintable(page->message()));
    // Compared without retries, so the rollback must be complete by the time importFile returns.
    QCOMPARE(counts(), before);
}

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestSchoolWindow)
#include "tst_schoolwindow.moc"
