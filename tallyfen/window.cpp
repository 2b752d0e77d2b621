// SPDX-License-Identifier: MIT
#include "tallyfen/window.h"

#include "classbook/messages.h"
#include "runtime/application.h"
#include "runtime/notation.h"
#include "tallyfen/design.h"
#include "tallyfen/mainwindow.h"
#include "tallyfen/schemewindow.h"
#include "tallyfen/schoolconnect.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <thread>

namespace tallyfen {

namespace {

void PrintLine(const QString &line)
{
    const QByteArray bytes = QStringLiteral("tallyfen: %1\n").arg(line).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

// The window without a file: the recent classes, a new class or another file. Returns the
// class's window, or nullptr when the teacher closes the dialog.
QMainWindow *Start()
{
    for (;;) {
        QDialog dialog;
        dialog.setWindowTitle(Q(design::StartTitle));
        auto *layout = new QVBoxLayout(&dialog);
        layout->addWidget(new QLabel(Q(design::StartRecent), &dialog));
        auto *list = new QListWidget(&dialog);
        list->setAccessibleName(Q(design::StartRecent).remove(u'：'));
        for (const QString &f : MainWindow::RecentFiles()) {
            auto *item = new QListWidgetItem(MainWindow::RecentLabel(f), list);
            item->setData(Qt::UserRole, f);
            item->setToolTip(f);
        }
        if (list->count() == 0)
            list->addItem(Q(design::StartNone));
        else
            list->setCurrentRow(0);
        layout->addWidget(list);
        auto *buttons = new QDialogButtonBox(&dialog);
        QPushButton *recent =
            buttons->addButton(Q(design::StartOpenRecent), QDialogButtonBox::AcceptRole);
        QPushButton *create =
            buttons->addButton(Q(design::Commands[0].caption), QDialogButtonBox::ActionRole);
        QPushButton *open =
            buttons->addButton(Q(design::Commands[1].caption), QDialogButtonBox::ActionRole);
        QPushButton *school =
            buttons->addButton(classbook::translate("tallyfen", "Connect to the school…"),
                               QDialogButtonBox::ActionRole);
        QPushButton *close = buttons->addButton(QDialogButtonBox::Close);
        recent->setAccessibleName(Q(design::StartOpenRecent));
        create->setAccessibleName(Q(design::NewTitle));
        open->setAccessibleName(Q(design::OpenTitle));
        close->setAccessibleName(Q(QT_TRANSLATE_NOOP("tallyfen", "Close")));
        recent->setEnabled(list->currentItem() &&
                           list->currentItem()->data(Qt::UserRole).isValid());
        layout->addWidget(buttons);
        QAbstractButton *chosen = nullptr;
        QObject::connect(buttons, &QDialogButtonBox::clicked, &dialog, [&](QAbstractButton *b) {
            chosen = b;
            dialog.accept();
        });
        QObject::connect(list, &QListWidget::itemActivated, &dialog, [&] {
            chosen = recent;
            dialog.accept();
        });
        dialog.exec();

        QString path;
        if (chosen == create) {
            if (QMainWindow *w = NewClassWindow(nullptr))
                return w;
            continue;
        }
        if (chosen == school) {
            if (QMainWindow *w = ConnectToSchool(nullptr))
                return w;
            continue;
        }
        if (chosen == open)
            path = ChooseFile(nullptr, Q(design::OpenTitle), QString(), Q(design::FileFilterClass),
                              false);
        else if (chosen == recent && list->currentItem())
            path = list->currentItem()->data(Qt::UserRole).toString();
        else
            return nullptr;
        if (path.isEmpty())
            continue;
        QString error;
        if (QMainWindow *w = OpenClassWindow(path, &error))
            return w;
        if (!error.isEmpty())
            QMessageBox::warning(nullptr, Q(design::ErrorTitle), error);
    }
}

} // namespace

int RunWindow(int argc, char *argv[])
{
    // A usage error is said before the window system, or anything it warns of, is touched.
    const bool server = argc > 1 && QByteArray(argv[1]) == "--server";
    if (server) {
        classbook::SetLanguage(classbook::LanguageFromEnvironment());
        QString error;
        if (argc != 3)
            error =
                classbook::translate("tallyfen", "--server takes the school's address, as "
                                                 "postgresql://HOST/school; see tallyfen --help");
        else
            ParseSchoolAddress(QString::fromLocal8Bit(argv[2]), nullptr, &error);
        if (!error.isEmpty()) {
            PrintLine(error);
            return 2;
        }
    } else if (argc > 2) {
        classbook::SetLanguage(classbook::LanguageFromEnvironment());
        PrintLine(classbook::translate("tallyfen", "one class file at most; see tallyfen --help"));
        return 2;
    }
    // Fontconfig reads its configuration and font caches, a tenth of the window's start-up,
    // the first time any text is measured. That needs nothing of Qt's: it is done beside the
    // application's set-up, and Qt finds it done.
    std::thread fonts([] { FcInit(); });
    // Qt is given no arguments of its own to read: the class file is the only one.
    const std::unique_ptr<QApplication> app =
        runtime::CreateApplication(argc > 0 ? argv[0] : nullptr, "org.tallyfen.tallyfen");
    runtime::SetUpApplication("org.tallyfen.tallyfen");
    QCoreApplication::setApplicationVersion(QStringLiteral(TALLYFEN_VERSION));
    classbook::SetLanguage(classbook::Language::Chinese);
    // A face with the Han glyphs first: the window is Chinese throughout, and a face without
    // them sends every caption through the font fallback.
    QFont font = QApplication::font();
    QStringList faces;
    for (const char *face : design::InterfaceFaces)
        faces << QString::fromUtf8(face);
    font.setFamilies(faces << font.family());
    QApplication::setFont(font);

    fonts.join();
    // The window's font and the bold one its roster's headers are measured in are loaded in
    // the first turn of the event loop, which is while the class file opens on a thread of its
    // own (OpenWithProgress), rather than after it, in the roster's first measurement.
    QTimer::singleShot(0, app.get(), [] {
        QFont font = QApplication::font();
        for (const bool bold : {false, true}) {
            font.setBold(bold);
            QFontMetrics(font).horizontalAdvance(QStringLiteral("0123456789"));
        }
    });

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QMainWindow *window = nullptr;
    if (server) {
        window = ConnectToSchool(nullptr, args.at(1));
        if (!window)
            return 0;
    } else if (args.size() == 1) {
        QString error;
        window = OpenClassWindow(args.front(), &error);
        if (!window && error.isEmpty())
            return 0; // cancelled: nothing opened
        if (!window) {
            // Said on both: a launcher shows no standard error, a terminal no dialog.
            PrintLine(error);
            QMessageBox::critical(nullptr, Q(design::ErrorTitle), error);
            return 1;
        }
    } else {
        window = Start();
        if (!window)
            return 0;
    }
    window->show();
    return app->exec();
}

} // namespace tallyfen
