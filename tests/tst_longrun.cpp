// SPDX-License-Identifier: MIT
// The window's long operations: each shows its progress dialog, and 取消 on it (a real click)
// leaves nothing behind: an export no file and the old target as it was, an import no change,
// an open no window and the file free again.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/operations.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schemewindow.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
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
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
                return;
            }
            if (auto *box = qobject_cast<QMessageBox *>(modal);
                box && qobject_cast<QFileDialog *>(box->parentWidget())) {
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

    // Report cards of a large class, over an older file of the same name.
    void cancelledExportLeavesTheOldTarget()
    {
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("c.tallyfen")), 8000));
        const QString target = work.filePath(QStringLiteral("c.pdf"));
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden);
        Answers answers;
        Answer(&answers, target, {});
        window->action(tallyfen::design::Command::Export)->trigger();
        answers.poll.stop();
        QCOMPARE(answers.boxes, QStringList());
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
        QCOMPARE(answers.boxes, QStringList());
        QVERIFY(answers.shown);
        QVERIFY(StateOf(window->file()) == before);
        QCOMPARE(window->undoStack().count(), 0);
        QCOMPARE(window->statusBar()->currentMessage(),
                 QStringLiteral("已取消匯入，班級沒有任何改變"));
    }

    // The largest class: 取消 returns at once, no window opens, and the file is free again once
    // the reading stops.
    void cancelledOpenOpensNothing()
    {
        QTemporaryDir work;
        auto window = Show(MakeClass(work.filePath(QStringLiteral("here.tallyfen")), 1));
        const QString large = work.filePath(QStringLiteral("large.tallyfen"));
        MakeClass(large, MaxClassStudents).reset();
        Answers answers;
        Answer(&answers, QString(), {});
        QString error;
        QCOMPARE(tallyfen::OpenClassWindow(large, &error), nullptr);
        answers.poll.stop();
        QCOMPARE(error, QString());
        QCOMPARE(answers.boxes, QStringList());
        QVERIFY(answers.shown);
        QCOMPARE(MainWindow::OpenWindows().size(), 1);
        QCOMPARE(MainWindow::WindowOf(large), nullptr);
        std::unique_ptr<ClassFile> again;
        QTRY_VERIFY_WITH_TIMEOUT(
            (again = ClassFile::Open(large, &error, ClassFile::Access::Write)) != nullptr, 60000);
        QCOMPARE(again->students().size(), std::size_t(MaxClassStudents));
    }
};

QTEST_MAIN(TestLongRun)
#include "tst_longrun.moc"
