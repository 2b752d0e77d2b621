// SPDX-License-Identifier: MIT
#include "quillmark/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tallyfen.quillmark"));
    runtime::InstallTranslations();
    runtime::InstallStyle();
    runtime::InstallFontSubstitutions();
    quillmark::Form1 form;
    form.show();
    return app.exec();
}
