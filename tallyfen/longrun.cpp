// SPDX-License-Identifier: MIT
#include "tallyfen/longrun.h"

#include "classbook/atomicfile.h"
#include "classbook/classfile.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "tallyfen/design.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QLocale>
#include <QMainWindow>
#include <QMessageBox>
#include <QPaintEngine>
#include <QPrinter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tallyfen {

using classbook::StreamControl;

namespace {
std::atomic<int> Delay{500};
} // namespace

int ProgressDelay()
{
    return Delay.load(std::memory_order_relaxed);
}

void SetProgressDelay(int milliseconds)
{
    Delay.store(milliseconds, std::memory_order_relaxed);
}

namespace {

// What the work's thread and the window share; held by both, so that an abandoned work may
// outlive the call.
struct Shared
{
    std::function<bool(const StreamControl &)> work;
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    bool ok = false;  // read once finished is set
    std::mutex mutex; // over finished and loop
    bool finished = false;
    QEventLoop *loop = nullptr; // the loop waiting for the work; null once it waits no more
};

// Input for any window but the dialog is dropped while the work runs: a keystroke, a click, a
// shortcut or a close would change or free what the work reads.
class InputBlock : public QObject
{
public:
    explicit InputBlock(const std::unique_ptr<QProgressDialog> *dialog) : m_dialog(dialog)
    {
        qApp->installEventFilter(this);
    }
    ~InputBlock() override { qApp->removeEventFilter(this); }
    InputBlock(const InputBlock &) = delete;
    InputBlock &operator=(const InputBlock &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::Drop:
        case QEvent::Close:
            break;
        default:
            return false;
        }
        for (const QObject *o = watched; o; o = o->parent())
            if (o == m_dialog->get())
                return false;
        return watched->isWidgetType() || event->type() == QEvent::Shortcut;
    }

private:
    const std::unique_ptr<QProgressDialog> *m_dialog; // made once it shows
};

// The progress dialog, made when it is to show; cancel is called on 取消.
std::unique_ptr<QProgressDialog> MakeProgressDialog(QWidget *parent, const QString &label,
                                                    QProgressBar **bar,
                                                    const std::function<void()> &cancel)
{
    auto dialog = std::make_unique<QProgressDialog>(parent);
    dialog->setObjectName(QStringLiteral("progressDialog"));
    dialog->setWindowTitle(label);
    dialog->setLabelText(label);
    dialog->setCancelButtonText(classbook::translate("tallyfen", "Cancel"));
    *bar = new QProgressBar(dialog.get());
    (*bar)->setRange(0, 0); // busy until the work says how much there is
    dialog->setBar(*bar);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(std::numeric_limits<int>::max()); // shown here, not by itself
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(), cancel);
    dialog->show();
    return dialog;
}

// Shows how far the work has come.
void ShowProgress(QProgressDialog *dialog, QProgressBar *bar, const QString &label,
                  std::size_t done, std::size_t total)
{
    if (!dialog || total == 0)
        return;
    // A bar counts in int: a large total in thousands.
    const std::size_t scale = total > std::size_t(INT_MAX) ? 1000 : 1;
    bar->setRange(0, int(total / scale));
    bar->setValue(int(std::min(done, total) / scale));
    const QLocale english(QLocale::English);
    dialog->setLabelText(
        label + u'\n' +
        classbook::translate("tallyfen", "%1 of %2")
            .arg(english.toString(qulonglong(done)), english.toString(qulonglong(total))));
}

} // namespace

QString ExportCancelled()
{
    return classbook::translate("tallyfen", "Export cancelled; nothing was written");
}

QString ImportCancelled()
{
    return classbook::translate("tallyfen", "Import cancelled; nothing was changed");
}

void ExportWithProgress(QMainWindow *window, const classbook::ClassStore &file, const QString &path,
                        std::optional<classbook::SubjectId> subject)
{
    QString error;
    const LongRun run = RunLong(
        window, classbook::translate("tallyfen", "Exporting %1…").arg(QFileInfo(path).fileName()),
        [&](const classbook::StreamControl &control) {
            return classbook::ExportClass(file, path, false, &error, control, subject);
        });
    if (run == LongRun::Cancelled)
        window->statusBar()->showMessage(ExportCancelled());
    else if (run == LongRun::Failed)
        QMessageBox::warning(window, Q(design::ExportTitle), error);
    else
        window->statusBar()->showMessage(Q(design::ExportDone).arg(QDir::toNativeSeparators(path)));
}

void ReportImport(QMainWindow *window, bool imported, const QString &summary, const QString &error)
{
    if (!imported) {
        if (error == ImportCancelled())
            window->statusBar()->showMessage(error);
        else
            QMessageBox::warning(window, Q(design::ImportTitle), error);
        return;
    }
    window->statusBar()->showMessage(summary.section(u'\n', 0, 0));
    QMessageBox::information(window, Q(design::ImportTitle), summary);
}

LongRun RunLong(QWidget *parent, const QString &label,
                std::function<bool(const StreamControl &control)> work, bool abandon)
{
    auto shared = std::make_shared<Shared>();
    shared->work = std::move(work);
    QEventLoop loop;
    shared->loop = &loop;

    // The dialog is made only when it is to show: a short run costs no widget.
    std::unique_ptr<QProgressDialog> dialog;
    QProgressBar *bar = nullptr;
    const InputBlock block(&dialog);
    QTimer show;
    show.setSingleShot(true);
    QObject::connect(&show, &QTimer::timeout, &loop, [&] {
        dialog = MakeProgressDialog(parent, label, &bar, [&] {
            shared->cancel = true;
            if (abandon)
                loop.quit();
        });
    });
    QTimer update;
    update.setInterval(100);
    QObject::connect(&update, &QTimer::timeout, &loop,
                     [&] { ShowProgress(dialog.get(), bar, label, shared->done, shared->total); });
    std::thread thread([shared] {
        StreamControl control;
        control.cancel = &shared->cancel;
        control.progress = [raw = shared.get()](std::size_t done, std::size_t total) {
            raw->done = done;
            raw->total = total;
        };
        shared->ok = shared->work(control);
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->finished = true;
        if (shared->loop)
            QMetaObject::invokeMethod(shared->loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    show.start(ProgressDelay());
    update.start();
    loop.exec();
    bool finished = false;
    {
        const std::lock_guard<std::mutex> lock(shared->mutex);
        shared->loop = nullptr;
        finished = shared->finished;
    }
    if (!finished) {
        // Abandoned: the thread ends on its own, holding what it shares.
        thread.detach();
        return LongRun::Cancelled;
    }
    thread.join();
    if (shared->ok)
        return LongRun::Done;
    return shared->cancel ? LongRun::Cancelled : LongRun::Failed;
}

} // namespace tallyfen

namespace tallyfen {

std::unique_ptr<classbook::ClassFile> OpenWithProgress(QWidget *parent, const QString &path,
                                                       QString *error)
{
    // Held by the opening thread too, which may outlive a cancelled call.
    struct Opening
    {
        std::unique_ptr<classbook::ClassFile> file;
        QString error;
    };
    auto opening = std::make_shared<Opening>();
    QThread *window = QThread::currentThread();
    const LongRun run = RunLong(
        parent, classbook::translate("tallyfen", "Opening %1…").arg(QFileInfo(path).fileName()),
        [opening, path, window](const StreamControl &control) {
            opening->file = classbook::ClassFile::Open(path, &opening->error,
                                                       classbook::ClassFile::Access::WriteOrRead);
            if (!opening->file)
                return false;
            if (control.cancel->load()) {
                opening->file.reset(); // closed here, where it was opened
                return false;
            }
            // From here on the window's thread owns the file, its timer and its connection.
            opening->file->moveToThread(window);
            return true;
        },
        true);
    if (run == LongRun::Done)
        return std::move(opening->file);
    *error = run == LongRun::Cancelled ? QString() : opening->error;
    return nullptr;
}

} // namespace tallyfen

namespace tallyfen {

namespace {

// Whether a printer paints for the print preview now: its pages then go to the preview's
// pictures, not to a file or a printer.
bool InPreview(QPrinter *printer)
{
    const QPaintEngine *engine = printer->paintEngine();
    return engine && engine->type() == QPaintEngine::Picture;
}

} // namespace

LongRun PrintWithProgress(
    QWidget *parent, QPrinter *printer, const QString &label,
    const std::function<bool(QPagedPaintDevice *, const StreamControl &, QString *)> &paint,
    QString *error)
{
    // The pages are painted here, on the window's thread (the sheet windows that some report
    // cards picture live on it); every page lets the events through, so the window paints,
    // the dialog shows after half a second and its 取消 is heard.
    std::unique_ptr<QProgressDialog> dialog;
    QProgressBar *bar = nullptr;
    const InputBlock block(&dialog);
    std::atomic<bool> cancel{false};
    QElapsedTimer clock, pumped;
    clock.start();
    pumped.start();
    QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent;
    StreamControl control;
    control.cancel = &cancel;
    control.progress = [&](std::size_t done, std::size_t total) {
        if (pumped.elapsed() < 50)
            return;
        pumped.restart();
        if (!dialog && clock.elapsed() >= ProgressDelay())
            dialog = MakeProgressDialog(owner, label, &bar, [&cancel] { cancel = true; });
        ShowProgress(dialog.get(), bar, label, done, total);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    // A print to a file is painted into a new file beside it, put in its place when whole.
    const QString target = InPreview(printer) ? QString() : printer->outputFileName();
    std::optional<classbook::AtomicFile> file;
    if (!target.isEmpty()) {
        file.emplace(target);
        if (!file->open()) {
            *error = classbook::Where(target) + file->errorString();
            return LongRun::Failed;
        }
        printer->setOutputFileName(file->fileName());
    }
    const bool painted = paint(printer, control, error);
    if (!target.isEmpty())
        printer->setOutputFileName(target);
    if (cancel)
        return LongRun::Cancelled; // the new file goes with `file`
    if (!painted)
        return LongRun::Failed;
    if (file && !file->commit()) {
        *error = classbook::Where(target) + file->errorString();
        return LongRun::Failed;
    }
    return LongRun::Done;
}

QString PrintCancelled()
{
    return classbook::translate("tallyfen", "Printing cancelled");
}

} // namespace tallyfen

namespace tallyfen {

LongRun WriteWithProgress(QWidget *parent, classbook::ClassFile &file, const QString &label,
                          const std::function<bool()> &write)
{
    // A write while another is under way refuses at once; the hooks stay the other's.
    if (file.writing())
        return write() ? LongRun::Done : LongRun::Failed;
    // Nothing shows and no input is held back until the write has run a while: a keystroke's
    // write costs two clocks.
    std::unique_ptr<QProgressDialog> dialog;
    QProgressBar *bar = nullptr;
    std::optional<InputBlock> block;
    std::atomic<bool> cancel{false};
    QElapsedTimer clock, pumped;
    clock.start();
    pumped.start();
    QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : parent;
    file.setCancel(&cancel);
    file.setProgress([&](std::size_t done, std::size_t total) {
        // The last call comes as the COMMIT begins: from there on 取消 is not heard.
        if (pumped.elapsed() < 50 || done == total)
            return;
        pumped.restart();
        if (!block)
            block.emplace(&dialog);
        if (!dialog && clock.elapsed() >= ProgressDelay())
            dialog = MakeProgressDialog(owner, label, &bar, [&cancel] { cancel = true; });
        ShowProgress(dialog.get(), bar, label, done, total);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    });
    const bool written = write();
    file.setProgress({});
    file.setCancel(nullptr);
    if (written)
        return LongRun::Done;
    return cancel ? LongRun::Cancelled : LongRun::Failed;
}

} // namespace tallyfen

namespace tallyfen {

WriteRunner ProgressRunner(QWidget *window, classbook::ClassFile &file, bool *cancelled)
{
    return [window, &file, cancelled](WriteKind kind, const QString &step,
                                      const std::function<bool()> &write) {
        const QString label =
            kind == WriteKind::Undo   ? classbook::translate("tallyfen", "Undoing %1…")
            : kind == WriteKind::Redo ? classbook::translate("tallyfen", "Redoing %1…")
                                      : classbook::translate("tallyfen", "Writing %1…");
        const LongRun run = WriteWithProgress(window, file, label.arg(step), write);
        if (cancelled)
            *cancelled = run == LongRun::Cancelled;
        return run == LongRun::Done;
    };
}

QString StepCancelled(WriteKind kind)
{
    return kind == WriteKind::Redo
               ? classbook::translate("tallyfen", "Redo cancelled; nothing was changed")
               : classbook::translate("tallyfen", "Undo cancelled; nothing was changed");
}

} // namespace tallyfen
