// SPDX-License-Identifier: MIT
// The window's long operations: each shows its progress dialog, and 取消 on it (a real click)
// leaves nothing behind: an export, a workbook or a print to a file no file and the old target
// as it was, a print preview no preview, an import no change, an open no window and the file
// free again.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "classbook/scheme/scheme.h"
#include "classbook/scheme/templates.h"
#include "tallyfen/allclasses.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/rostermodel.h"
#include "tallyfen/rosterview.h"
#include "tallyfen/schemewindow.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace classbook;
using tallyfen::MainWindow;

namespace {

// A weighted class of `count` students with every score typed.
std::unique_ptr<ClassFile> MakeClass(const QString &path, int count)
{
    QString error;
    ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("1"),
                   SheetKind::Weighted};
    auto file = ClassFile::Create(path, info, DesignSettings(SheetKind::Weighted), &error);
    if (!file)
        qFatal("%s", qPrintable(error));
    Batch batch;
    for (int i = 1; i <= count; ++i) {
        Student s;
        s.seat = i;
        s.number = QString::number(1130000 + i);
        s.name = QStringLiteral("學生%1").arg(i);
        for (int f = 0; f < 6; ++f)
            s.fields.push_back(QString::number((i * 7 + f * 13) % 101));
        s.comment = QStringLiteral("學習認真，上課專心，作業按時繳交；請繼續保持。").repeated(4);
        batch.inserts.push_back(std::move(s));
    }
    if (!file->apply(batch, nullptr, &error))
        qFatal("%s", qPrintable(error));
    return file;
}

// A 高中 scheme class of `count` students with every mark.
std::unique_ptr<ClassFile> MakeSchemeClass(const QString &path, int count)
{
    QString error;
    const scheme::Scheme s = *scheme::Template(QStringLiteral("高中-期中20期中20期末30平時30"));
    auto file = ClassFile::Create(path, {"301", "115", "上", SheetKind::Scheme}, {}, &error, &s);
    if (!file)
        qFatal("%s", qPrintable(error));
    const std::optional<scheme::Compiled> compiled = scheme::Compile(s, nullptr);
    Batch batch;
    for (int i = 1; i <= count; ++i) {
        Student st;
        st.seat = i;
        st.number = QString::number(1130000 + i);
        st.name = QStringLiteral("學生%1").arg(i);
        for (size_t item = 0; item < compiled->items.size(); ++item)
            st.marks[1][compiled->nodes[size_t(compiled->items[item])].node->id] =
                QString::number((i * 7 + int(item) * 13) % 101);
        batch.inserts.push_back(std::move(st));
    }
    if (!file->apply(batch, nullptr, &error))
        qFatal("%s", qPrintable(error));
    return file;
}

// Writes "old" at path.
void WriteOld(const QString &path)
{
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
}

// Every student's texts, to compare a class before and after.
using State = std::vector<std::vector<QString>>;
State StateOf(const ClassFile &file)
{
    State state;
    for (const Student &s : file.students()) {
        std::vector<QString> texts{QString::number(s.seat), s.number, s.name};
        texts.insert(texts.end(), s.fields.begin(), s.fields.end());
        state.push_back(std::move(texts));
    }
    return state;
}

// A roster of `count` new students from seat `from`, every score typed.
void WriteRoster(const QString &path, int from, int count)
{
    QByteArray csv = "座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n";
    for (int seat = from; seat < from + count; ++seat)
        csv += QByteArray::number(seat) + ",B" + QByteArray::number(seat) + ",新生" +
               QByteArray::number(seat) + ",80,70,60,50,40,30\n";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size());
}

// The class as a connection of its own reads it from the file, beside the window's.
State FileState(const QString &path)
{
    QString error;
    const std::unique_ptr<ClassFile> reader =
        ClassFile::Open(path, &error, ClassFile::Access::Read);
    if (!reader)
        qFatal("%s", qPrintable(error));
    return StateOf(*reader);
}

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestLongRun : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Answers the file dialog with `chosen` and clicks 取消 on the progress dialog once it
    // shows, then calls `cancelled`; *shown says whether it showed.
    struct Answers
    {
        QTimer poll;
        bool shown = false;
        QStringList boxes; // any message shown, which none should be
    };
    void Answer(Answers *answers, const QString &chosen, const std::function<void()> &cancelled)
    {
        connect(&answers->poll, &QTimer::timeout, this, [=] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *files = qobject_cast<QFileDialog *>(modal)) {
                for (const QString &filter : files->nameFilters())
                    if (filter.contains(u'.' + QFileInfo(chosen).suffix()))
                        files->selectNameFilter(filter);
                files->selectFile(chosen);
                // selectFile leaves the name alone while its box has the focus: typed instead.
                if (auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                    name->setText(chosen);
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(modal);
                box && (qobject_cast<QFileDialog *>(box->parentWidget()) ||
                        (box->parentWidget() &&
                         qobject_cast<QPrintDialog *>(box->parentWidget()->window())))) {
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton); // replace it
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                answers->boxes << box->text();
                box->reject();
                return;
            }
            QProgressDialog *progress = nullptr;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<QProgressDialog *>(w); p && p->isVisible())
                    progress = p;
            if (!progress || !progress->isVisible() || answers->shown)
                return;
            answers->shown = true;
            QPushButton *cancel = progress->findChild<QPushButton *>();
            QVERIFY(cancel);
            QCOMPARE(cancel->text(), QStringLiteral("取消"));
            QTest::mouseClick(cancel, Qt::LeftButton);
            if (cancelled)
                cancelled();
        });
        answers->poll.start(20);
    }

    static std::unique_ptr<MainWindow> Show(std::unique_ptr<ClassFile> file)
    {
        auto window = std::make_unique<MainWindow>(std::move(file));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        SetLanguage(Language::Chinese);
    }

    // A large class's export, over an older file of the same name: 取消 stops it partway.
    void cancelledExportLeavesTheOldTarget_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<QString>("name");
        QTest::newRow("report cards") << 8000 << "c.pdf";
        QTest::newRow("OneRoster package") << 100000 << "c.zip";
    }
    void cancelledExportLeavesTheOldTarget()
    {
        QFETCH(int, students);
        QFETCH(QString, name);
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("c.tallyfen")), students));
        const QString target = work.filePath(name);
        WriteOld(target);
        const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden);
        Answers answers;
        Answer(&answers, target, {});
        window->action(tallyfen::design::Command::Export)->trigger();
        answers.poll.stop();
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QCOMPARE(Read(target), QByteArray("old"));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("已取消匯出，沒有寫入任何檔案"));
    }

    // A large roster: 取消 while it is read and planned; nothing of it is applied.
    void cancelledImportAppliesNothing()
    {
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("c.tallyfen")), 3));
        const QString roster = work.filePath(QStringLiteral("roster.csv"));
        QByteArray csv = "座號,學號,姓名,作業1,作業2,作業3,作業4,期中考,期末考\n";
        for (int seat = 1; seat <= 400000; ++seat)
            csv += QByteArray::number(seat) + ",A" + QByteArray::number(seat) + ",學生" +
                   QByteArray::number(seat) + ",80,70,60,50,40,30\n";
        QFile file(roster);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(csv) == csv.size());
        file.close();
        const State before = StateOf(window->file());
        Answers answers;
        Answer(&answers, roster, {});
        window->action(tallyfen::design::Command::Import)->trigger();
        answers.poll.stop();
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QVERIFY(StateOf(window->file()) == before);
        QCOMPARE(window->undoStack().count(), 0);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("已取消匯入，班級沒有任何改變"));
    }

    // Clicks 取消 on the first progress dialog whose label begins with `label` (another may
    // show before it: an import's reading) and counts it in *shown.
    void CancelWhenShown(QTimer *poll, const QString &label, int *shown)
    {
        connect(poll, &QTimer::timeout, this, [=] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<QProgressDialog *>(w);
                    p && p->isVisible() && p->labelText().startsWith(label) && *shown == 0) {
                    ++*shown;
                    QPushButton *cancel = p->findChild<QPushButton *>();
                    QVERIFY(cancel);
                    QCOMPARE(cancel->text(), QStringLiteral("取消"));
                    QTest::mouseClick(cancel, Qt::LeftButton);
                }
        });
        poll->start(20);
    }

    // A large roster read and planned, then 取消 while its one step is written: the
    // transaction rolls back, and the file (read through a connection of its own), the
    // window's roster, find, figures and undo stack are as they were.
    void cancelledImportWriteChangesNothing()
    {
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("c.tallyfen"));
        auto window = Show(MakeClass(path, 3));
        window->findBox().setText(QStringLiteral("生")); // the new students' names hold it too
        const QString roster = work.filePath(QStringLiteral("roster.csv"));
        WriteRoster(roster, 4, MaxClassStudents - 3);
        const State before = FileState(path);
        const int rows = window->model().rowCount(), found = window->proxy().rowCount();
        const ClassStats stats = window->model().stats();
        QTimer poll;
        int shown = 0;
        CancelWhenShown(&poll, QStringLiteral("正在寫入「匯入 roster.csv」"), &shown);
        QString summary, error;
        QVERIFY(!window->importFile(roster, &summary, &error));
        poll.stop();
        QCOMPARE(shown, 1);
        QCOMPARE(error, QStringLiteral("已取消匯入，班級沒有任何改變"));
        QVERIFY(FileState(path) == before);
        QVERIFY(StateOf(window->file()) == before);
        QCOMPARE(window->model().rowCount(), rows);
        QCOMPARE(window->proxy().rowCount(), found);
        QCOMPARE(window->model().stats().students, stats.students);
        QCOMPARE(window->model().stats().mean, stats.mean);
        QCOMPARE(window->undoStack().count(), 0);
        // The file takes the next write as ever.
        QVERIFY(window->addStudent(&error));
        QCOMPARE(FileState(path).size(), before.size() + 1);
    }

    // The same import let finish lands whole, as one step; 取消 on its undo leaves it imported
    // and the step where it was; an undo let finish gives the class back as it was, and 取消 on
    // the redo leaves it so.
    void importWriteLandsWholeAndUndoes()
    {
        QTemporaryDir work;
        const QString path = work.filePath(QStringLiteral("c.tallyfen"));
        auto window = Show(MakeClass(path, 3));
        const QString roster = work.filePath(QStringLiteral("roster.csv"));
        WriteRoster(roster, 4, MaxClassStudents - 3);
        const State before = FileState(path);
        QString summary, error;
        QVERIFY2(window->importFile(roster, &summary, &error), qPrintable(error));
        const State imported = FileState(path);
        QCOMPARE(imported.size(), std::size_t(MaxClassStudents));
        QVERIFY(StateOf(window->file()) == imported);
        QCOMPARE(window->model().rowCount(), MaxClassStudents);
        QCOMPARE(window->undoStack().count(), 1);
        QCOMPARE(window->undoStack().index(), 1);

        QTimer poll;
        int shown = 0;
        CancelWhenShown(&poll, QStringLiteral("正在復原「匯入 roster.csv」"), &shown);
        window->action(tallyfen::design::Command::Undo)->trigger();
        poll.stop();
        QCOMPARE(shown, 1);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("已取消復原，班級沒有任何改變"));
        QVERIFY(FileState(path) == imported);
        QCOMPARE(window->model().rowCount(), MaxClassStudents);
        QCOMPARE(window->undoStack().index(), 1);

        window->action(tallyfen::design::Command::Undo)->trigger();
        QVERIFY(FileState(path) == before);
        QVERIFY(StateOf(window->file()) == before);
        QCOMPARE(window->model().rowCount(), 3);
        QCOMPARE(window->undoStack().index(), 0);

        // And 取消 on its redo leaves it undone.
        shown = 0;
        CancelWhenShown(&poll, QStringLiteral("正在重做「匯入 roster.csv」"), &shown);
        window->action(tallyfen::design::Command::Redo)->trigger();
        poll.stop();
        QCOMPARE(shown, 1);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("已取消重做，班級沒有任何改變"));
        QVERIFY(FileState(path) == before);
        QCOMPARE(window->undoStack().index(), 0);
    }

    // The largest class: 取消 returns at once, no window opens, and the file is free again once
    // the reading stops.
    void cancelledOpenOpensNothing()
    {
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("here.tallyfen")), 1));
        const QString large = work.filePath(QStringLiteral("large.tallyfen"));
        MakeClass(large, MaxClassStudents).reset();
        // The largest class opens within about the half second on a quiet machine: the dialog
        // is shown at once, so 取消 is pressed while it opens, whatever the machine's load.
        const int delay = tallyfen::ProgressDelay();
        tallyfen::SetProgressDelay(0);
        const auto restore = qScopeGuard([delay] { tallyfen::SetProgressDelay(delay); });
        Answers answers;
        Answer(&answers, QString(), {});
        QString error;
        QCOMPARE(tallyfen::OpenClassWindow(large, &error), nullptr);
        answers.poll.stop();
        QCOMPARE(error, QString());
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QCOMPARE(MainWindow::OpenWindows().size(), 1);
        QCOMPARE(MainWindow::WindowOf(large), nullptr);
        std::unique_ptr<ClassFile> again;
        QTRY_VERIFY_WITH_TIMEOUT(
            (again = ClassFile::Open(large, &error, ClassFile::Access::Write)) != nullptr, 60000);
        QCOMPARE(again->students().size(), std::size_t(MaxClassStudents));
    }

    // A scheme class's spreadsheet, over an older file: 取消 stops its rows partway.
    void cancelledSchemeExportLeavesTheOldTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("xlsx") << "c.xlsx";
        QTest::newRow("csv") << "c.csv";
        QTest::newRow("report cards") << "c.pdf";
    }
    void cancelledSchemeExportLeavesTheOldTarget()
    {
        QFETCH(QString, name);
        QTemporaryDir work;
        tallyfen::SchemeWindow window(
            MakeSchemeClass(work.filePath(QStringLiteral("s.tallyfen")), MaxClassStudents / 2));
        window.show();
        const QString target = work.filePath(name);
        WriteOld(target);
        const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden);
        Answers answers;
        Answer(&answers, target, {});
        window.exportClass();
        answers.poll.stop();
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QCOMPARE(Read(target), QByteArray("old"));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("已取消匯出，沒有寫入任何檔案"));
    }

    // A scheme class's report cards: its results are worked out before the first page while
    // the window stays painted; 取消 on the dialog that shows meanwhile shows no preview.
    void cancelledSchemePreviewShowsNothing()
    {
        QTemporaryDir work;
        tallyfen::SchemeWindow window(
            MakeSchemeClass(work.filePath(QStringLiteral("s.tallyfen")), MaxClassStudents / 2));
        window.show();
        Answers answers;
        Answer(&answers, QString(), {});
        window.printReportCards();
        answers.poll.stop();
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QCOMPARE(window.findChild<QPrintPreviewDialog *>(), nullptr);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("已取消列印"));
    }

    // 全部班級's workbook of every class's students, over an older one: 取消 stops it partway.
    void cancelledWorkbookLeavesTheOldTarget()
    {
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("c.tallyfen")), 100000));
        const QString other = work.filePath(QStringLiteral("d.tallyfen"));
        MakeClass(other, 100000).reset();
        tallyfen::AllClassesDialog dialog({&window->file()}, {other}, window.get());
        dialog.show();
        const QString target = work.filePath(QStringLiteral("all.xlsx"));
        WriteOld(target);
        const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden);
        QPushButton *workbook = nullptr;
        for (QPushButton *b : dialog.findChildren<QPushButton *>())
            if (b->text().contains(QStringLiteral("(&W)")))
                workbook = b;
        QVERIFY(workbook);
        Answers answers;
        Answer(&answers, target, {});
        QTest::mouseClick(workbook, Qt::LeftButton);
        answers.poll.stop();
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QCOMPARE(Read(target), QByteArray("old"));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    // The report cards or the class overview of a large class: 取消 while the preview is
    // painted shows no preview.
    void cancelledPreviewShowsNothing_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<tallyfen::design::Command>("command");
        QTest::newRow("report cards") << 8000 << tallyfen::design::Command::Print;
        QTest::newRow("class overview") << 100000 << tallyfen::design::Command::PrintOverview;
    }
    void cancelledPreviewShowsNothing()
    {
        QFETCH(int, students);
        QFETCH(tallyfen::design::Command, command);
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("c.tallyfen")), students));
        window->view().selectionModel()->clear(); // no student chosen: all of them
        Answers answers;
        Answer(&answers, QString(), {});
        window->action(command)->trigger();
        answers.poll.stop();
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QCOMPARE(window->findChild<QPrintPreviewDialog *>(), nullptr);
        QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已取消列印"));
    }

    // From the preview to a PDF file over an older one: 取消 while the pages are painted leaves
    // the old file and nothing beside it; a print let finish replaces it whole.
    void cancelledPrintToFileLeavesTheOldFile_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("cancelled") << true;
        QTest::newRow("let finish") << false;
    }
    void cancelledPrintToFileLeavesTheOldFile()
    {
        QFETCH(bool, cancel);
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("c.tallyfen")), 3000));
        window->view().selectionModel()->clear(); // no student chosen: all of them
        const QString target = work.filePath(QStringLiteral("cards.pdf"));
        WriteOld(target);
        const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden);
        // The preview is painted whole; its print key asks for the printer, here a file; the
        // printing's progress is the one cancelled.
        bool printed = false, chosen = false;
        Answers answers;
        connect(&answers.poll, &QTimer::timeout, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *preview = qobject_cast<QPrintPreviewDialog *>(modal); preview && !printed) {
                printed = true;
                QTimer::singleShot(0, preview, [preview] {
                    QTest::keySequence(preview, QKeySequence(QKeySequence::Print));
                });
                return;
            }
            if (auto *print = qobject_cast<QPrintDialog *>(modal); print && !chosen) {
                chosen = true;
                auto *printers = print->findChild<QComboBox *>(QStringLiteral("printers"));
                auto *file = print->findChild<QLineEdit *>(QStringLiteral("filename"));
                QVERIFY(printers && file);
                printers->setCurrentIndex(printers->count() - 1); // to a file
                file->setText(target);
                QMetaObject::invokeMethod(print, "accept", Qt::QueuedConnection);
                return;
            }
            if (!chosen)
                return;
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (QAbstractButton *yes = box->button(QMessageBox::Yes))
                    QTest::mouseClick(yes, Qt::LeftButton); // replace the old file
                else
                    answers.boxes << box->text();
                return;
            }
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<QProgressDialog *>(w);
                    p && p->isVisible() && !answers.shown) {
                    answers.shown = true;
                    if (cancel)
                        QTest::mouseClick(p->findChild<QPushButton *>(), Qt::LeftButton);
                }
        });
        answers.poll.start(20);
        window->action(tallyfen::design::Command::Print)->trigger();
        answers.poll.stop();
        QVERIFY(chosen);
        QVERIFY2(answers.boxes.isEmpty(), qPrintable(answers.boxes.join(u'\n')));
        QVERIFY(answers.shown);
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
        if (cancel) {
            QCOMPARE(Read(target), QByteArray("old"));
            QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("已取消列印"));
            return;
        }
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {target});
        QVERIFY(info.waitForFinished());
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(QRegularExpression(QStringLiteral(R"(Pages:\s+3000\n)"))));
    }
};

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
