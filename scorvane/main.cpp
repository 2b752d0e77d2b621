// SPDX-License-Identifier: MIT
#include "scorvane/form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tallyfen.scorvane"));
    runtime::InstallTranslations();
    runtime::InstallStyle();
    runtime::InstallFontSubstitutions();
    scorvane::Form1 form;
    form.show();
    return app.exec();
}
