// SPDX-License-Identifier: MIT
#pragma once

// A long operation of the window (open, import, export, report cards): its work runs on a
// thread of its own while the window keeps painting, and after half a second a progress dialog
// says how far it has come, with 取消. Until the work ends the windows take no input (the work
// reads what they hold), only the dialog does.

#include "classbook/classdata.h"
#include "classbook/xlsxstream.h"
#include "tallyfen/edits.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QMainWindow;
class QPagedPaintDevice;
class QPrinter;
class QWidget;

namespace tallyfen {

enum class LongRun { Done, Failed, Cancelled };

// Runs work on a thread of its own, through control (its progress and its cancel flag, set by
// 取消), and waits for it with the event loop running; label says what it does. Done when work
// gave true, Cancelled when it gave false after 取消, else Failed. abandon: 取消 returns at
// once and the work finishes on its own, seeing the cancel flag set; it must then own
// everything it touches and drop what it made.
LongRun RunLong(QWidget *parent, const QString &label,
                std::function<bool(const classbook::StreamControl &control)> work,
                bool abandon = false);

// What the status bar says of an export or an import cancelled.
QString ExportCancelled();
QString ImportCancelled();

// How long a long operation runs before its progress dialog shows, in milliseconds: half a
// second, unless set otherwise (a test sets it to nothing, to meet the dialog of an operation
// that may end within the half second).
int ProgressDelay();
void SetProgressDelay(int milliseconds);

// Paints printer's pages through paint (for the print preview, a printer or a PDF file), on
// the window's thread, as painting there must: each page paint tells control of lets the
// events through, so that after half a second a progress dialog shows, whose 取消 stops the
// painting at the next page (Cancelled). A print to a file is painted into a new file beside
// it, put in its place only when whole: a cancelled or failed print leaves no file and the
// old one as it was. A printer's own print engine cannot take back the pages it was given.
LongRun PrintWithProgress(
    QWidget *parent, QPrinter *printer, const QString &label,
    const std::function<bool(QPagedPaintDevice *device, const classbook::StreamControl &control,
                             QString *error)> &paint,
    QString *error);

// What the status bar says of a print cancelled.
QString PrintCancelled();

} // namespace tallyfen

namespace classbook {
class ClassFile;
} // namespace classbook

namespace tallyfen {

// Runs write, which applies batches to file (a step pushed, undone or redone), on the window's
// thread, where the file's connection lives, as one long operation: while file writes, every
// stretch of rows lets the events through, so that after half a second the progress dialog
// shows over parent, with 取消, and the other windows take no input. 取消 rolls the
// transaction back (Cancelled; file and memory as they were, Changed never emitted); once the
// COMMIT has begun the batch is written whole. Failed when write gave false otherwise.
LongRun WriteWithProgress(QWidget *parent, classbook::ClassFile &file, const QString &label,
                          const std::function<bool()> &write);

// A window's runner of the writes of its steps (edits.h's SetWriteRunner): each through
// WriteWithProgress over window, labelled by its kind and step. *cancelled (may be null) says
// whether the last one was cancelled.
WriteRunner ProgressRunner(QWidget *window, classbook::ClassFile &file, bool *cancelled);

// What the status bar says of an undo or a redo cancelled.
QString StepCancelled(WriteKind kind);

} // namespace tallyfen

namespace classbook {
class ClassFile;
class ClassStore;
} // namespace classbook

namespace tallyfen {

// Exports the class (ExportClass: by the path's extension; subject as it takes it) through
// RunLong, and says how it went in window's status bar, or in a message when it failed.
void ExportWithProgress(QMainWindow *window, const classbook::ClassStore &file, const QString &path,
                        std::optional<classbook::SubjectId> subject = std::nullopt);

// Says how an import went: its summary's first line in the status bar and the whole summary in
// a message; a refusal in a message; a cancelled import in the status bar only.
void ReportImport(QMainWindow *window, bool imported, const QString &summary, const QString &error);

// Opens a class file as a window does (a writer, or a reader where it may only be read),
// through RunLong: 取消 opens nothing and returns at once. nullptr with *error on failure, an
// empty *error when cancelled.
std::unique_ptr<classbook::ClassFile> OpenWithProgress(QWidget *parent, const QString &path,
                                                       QString *error);

} // namespace tallyfen
