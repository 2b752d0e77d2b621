// SPDX-License-Identifier: MIT
#include "tallyfen/takehome.h"

#include "classbook/messages.h"
#include "school/offline.h"
#include "school/sectionstore.h"
#include "tallyfen/admindialog.h"
#include "tallyfen/design.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/schooladmin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QThread>
#include <atomic>
#include <memory>
#include <mutex>

namespace tallyfen {

namespace {

// Copies a section from the school's server into a new local class file and adds the menu entries
// for this and for administration. A worker thread with its own connection writes to a temporary
// name beside the target, and only a finished take is renamed into place, so a cancelled or failed
// one puts nothing at the chosen path. The worker and the waiting call share a Taking, whose flags
// settle which of them removes the temporary file after a cancel. TakeHomeFromWindow asks for a
// name until it gets a free one, runs the take and offers to open the result.
QString Title()
{
    return classbook::translate("tallyfen", "Take home");
}

// Why path may not be taken to, or empty: a take writes a new file only.
QString Occupied(const QString &path)
{
    const QFileInfo at(path);
    // exists() follows links and is false for one whose target is gone; the second test makes such
    // a link count as occupied too.
    if (!at.exists() && !at.isSymLink())
        return {};
    bool open = MainWindow::WindowOf(path) != nullptr;
    // The canonical path resolves links, so a file opened under another path is recognised. It is
    // empty for a dangling link, and without the isEmpty test below that would match a window
    // whose own file has disappeared.
    const QString wanted = at.canonicalFilePath();
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<SchemeWindow *>(w);
            window && !wanted.isEmpty() &&
            QFileInfo(window->file().path()).canonicalFilePath() == wanted)
            open = true;
    const QString shown = QDir::toNativeSeparators(path);
    return open ? classbook::translate("tallyfen",
                                       "%1 is open in a window; taking home never replaces a class "
                                       "file: choose a new name")
                      .arg(shown)
                : classbook::translate(
                      "tallyfen", "%1 already exists; taking home never replaces a file: choose "
                                  "a new name")
                      .arg(shown);
}

void RemoveMade(const QString &made)
{
    // Covers the file and the side files SQLite names after it. One that does not exist merely
    // makes remove return false.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(made + QLatin1String(suffix));
}

} // namespace

LongRun TakeHomeTo(QWidget *parent, const school::Login &login, qint64 section, const QString &path,
                   QString *error)
{
    // Tested before any connection is made; the rename at the end meets the case of a file that
    // appears in the meantime.
    if (const QString why = Occupied(path); !why.isEmpty()) {
        *error = why;
        return LongRun::Failed;
    }
    // What the taking thread and the window share: the thread may outlive a cancelled call.
    // Whichever of the two comes last to a cancelled take removes what it made.
    struct Taking
    {
        // Guards the two flags and the error text. made is set before the worker starts and not
        // changed afterwards.
        std::mutex mutex;
        bool finished = false, abandoned = false;
        QString made, error;
    };
    // The counter keeps takes within one process apart, the process id those of different
    // processes. The first take to 5A.tallyfen in process 4321 writes to
    // .5A.tallyfen.take-4321-w1.
    static std::atomic<int> takes{0};
    auto taking = std::make_shared<Taking>();
    const QFileInfo target(path);
    // Named as school::TakeHome names its own, so that one a killed program left is removed by
    // the next take beside it.
    taking->made = target.absoluteDir().filePath(QStringLiteral(".%1.take-%2-w%3")
                                                     .arg(target.fileName())
                                                     .arg(QCoreApplication::applicationPid())
                                                     .arg(++takes));
    const LongRun run = RunLong(
        parent, classbook::translate("tallyfen", "Taking %1 home…").arg(target.fileName()),
        [taking, login, section](const classbook::StreamControl &control) {
            school::Result r;
            // On a QThread, whose event dispatcher the new file's timers need; the file is
            // synced and closed before the take returns.
            std::unique_ptr<QThread> thread(QThread::create([&] {
                school::Server server; // this thread's own connection
                r = server.open(login);
                // Connecting can take a while, so a cancel that came meanwhile stops the take
                // before it begins.
                if (r && !control.cancel->load())
                    r = school::TakeHome(server, section, taking->made);
            }));
            thread->start();
            // The inner lambda holds r and control by reference, so this function must not go on
            // before the thread has ended.
            thread->wait();
            const std::lock_guard<std::mutex> lock(taking->mutex);
            taking->finished = true;
            taking->error = r.message;
            // Cancel may be set before the waiting call has marked the take abandoned; either sign
            // is enough to remove the file.
            if (taking->abandoned || control.cancel->load()) {
                RemoveMade(taking->made);
                return false;
            }
            return bool(r);
        },
        true);
    // After a cancel the worker may be finishing at this very moment; under the lock, each side
    // sees what the other has already done.
    const std::lock_guard<std::mutex> lock(taking->mutex);
    if (run == LongRun::Cancelled) {
        // If the worker is still running, it finds this flag when it ends and removes the file
        // itself. If it has finished, the removal falls to this call; a second removal does no
        // harm.
        taking->abandoned = true;
        if (taking->finished)
            RemoveMade(taking->made);
        // A cancel is not an error, so the caller gets no message to show.
        error->clear();
        return run;
    }
    if (run == LongRun::Failed) {
        *error = taking->error;
        return run;
    }
    // Into place only now, never over a file (QFile::rename refuses one that exists).
    QFile made(taking->made);
    // The temporary file lies in the target's own directory, so this is a rename within one
    // folder. If it fails because the path is now taken, the message is Occupied's; otherwise it
    // gives the system's reason.
    if (!made.rename(path)) {
        *error = QFileInfo::exists(path) ? Occupied(path)
                                         : classbook::translate("tallyfen", "cannot write %1: ")
                                                   .arg(QDir::toNativeSeparators(path)) +
                                               made.errorString();
        RemoveMade(taking->made);
        return LongRun::Failed;
    }
    return LongRun::Done;
}

QString TakeHomeFromWindow(QWidget *parent, const school::Login &login, qint64 section,
                           const QString &name)
{
    // A slash in the name would be read as a folder: 5A/Maths is suggested as 5A-Maths.tallyfen.
    QString start = QDir::home().filePath(
        QString(name).replace(QLatin1Char('/'), QLatin1Char('-')) + QStringLiteral(".tallyfen"));
    for (;;) {
        QString path = ChooseFile(parent, Title(), start, Q(design::FileFilterClass), true);
        if (path.isEmpty())
            return {};
        // Added before the check, so that the name tested is the one written: for "marks" it is
        // marks.tallyfen that must be free.
        if (!path.endsWith(QStringLiteral(".tallyfen"), Qt::CaseInsensitive))
            path += QStringLiteral(".tallyfen");
        QString error = Occupied(path);
        if (!error.isEmpty()) {
            QMessageBox::warning(parent, Title(), error);
            // The dialog opens again at the refused name, so it only needs changing.
            start = path;
            continue; // asked again
        }
        const LongRun run = TakeHomeTo(parent, login, section, path, &error);
        if (run == LongRun::Cancelled) {
            // parent may be null or sit in another kind of window; the cancel then passes without
            // a message.
            if (auto *window = qobject_cast<QMainWindow *>(parent ? parent->window() : nullptr))
                window->statusBar()->showMessage(
                    classbook::translate("tallyfen", "Taking home cancelled; no file was written"));
            return {};
        }
        // Unlike an occupied name, a failed take ends the loop, and the user has to start it
        // again.
        if (run == LongRun::Failed) {
            QMessageBox::warning(parent, Title(), error);
            return {};
        }
        QMessageBox ask(
            QMessageBox::Question, Title(),
            classbook::translate("tallyfen",
                                 "The section is now the class file %1, to work on away "
                                 "from the school and upload (檔案 › 上傳到學校). Open it now?")
                .arg(QDir::toNativeSeparators(path)),
            QMessageBox::Open | QMessageBox::Close, parent);
        ask.setObjectName(QStringLiteral("takenHome"));
        ask.setDefaultButton(QMessageBox::Open);
        if (ask.exec() == QMessageBox::Open) {
            // A null window with an empty error is passed over in silence.
            if (QMainWindow *window = OpenClassWindow(path, &error)) {
                // No pointer to the window is kept here, so it has to delete itself when closed.
                window->setAttribute(Qt::WA_DeleteOnClose);
                window->show();
            } else if (!error.isEmpty()) {
                QMessageBox::warning(parent, Title(), error);
            }
        }
        // Returned whether or not the file was opened, since it has been written either way.
        return path;
    }
}

// The handlers keep references to window and section. The connections end with the window, so
// section must live at least as long as it does.
void AddSchoolActions(QMainWindow &window, QMenu &menu, school::SectionStore &section)
{
    QAction *take = menu.addAction(classbook::translate("tallyfen", "&Take Home…"));
    take->setObjectName(QStringLiteral("takeHome"));
    // Without the right to write marks the entry stays in the menu, disabled, with the reason as
    // its tooltip.
    if (!section.mayWrite(classbook::ClassStore::Part::Marks)) {
        take->setEnabled(false);
        take->setToolTip(
            classbook::translate("tallyfen", "Only the subject's teacher takes it home"));
    }
    QObject::connect(take, &QAction::triggered, &window, [&window, &section] {
        // Asked at the click, not when the menu is built. The take reads from the server, so
        // typing not yet sent would be missing from the file.
        if (section.pending() > 0) {
            QMessageBox::warning(
                &window, Title(),
                classbook::translate("tallyfen", "Some typing is not on the school's server yet; "
                                                 "take the section home once the connection is "
                                                 "back and it has been sent"));
            return;
        }
        TakeHomeFromWindow(&window, section.server().login(), section.section(),
                           section.info().name);
    });
    // Decided once, while the menu is built; for anyone else the entry is not created.
    if (schooladmin::IsAdministrator(section.server())) {
        QAction *admin =
            menu.addAction(classbook::translate("tallyfen", "School &Administration…"));
        admin->setObjectName(QStringLiteral("schoolAdmin"));
        QObject::connect(admin, &QAction::triggered, &window, [&window, &section] {
            OpenSchoolAdmin(&window, section.server().login());
        });
    }
}

} // namespace tallyfen
