// SPDX-License-Identifier: MIT
#pragma once

// What a program sets up once, before it builds any window: its desktop id, Qt's own texts in
// Traditional Chinese, a style that looks the same on every desktop, the faces the design names
// mapped to installed ones; and the hand cursor of the pick buttons. RunProgram is a sheet's
// whole main.

#include <QApplication>
#include <QCursor>

namespace runtime {

// Maps the design's Windows faces to free faces of the same kind. Call once, before any
// window is built.
void InstallFontSubstitutions();

// Loads Qt's own Traditional Chinese texts (a field's context menu, for instance), where the
// system has them.
void InstallTranslations();

// The Fusion style with a plain light palette, so design colours look the same on every
// desktop theme.
void InstallStyle();

// All of the above, with the application's reverse-DNS desktop id ("org.tallyfen.scorvane").
void SetUpApplication(const char *desktopId);

// The hand cursor of the pick buttons (a 32 x 32, 16-colour image).
const QCursor &HandCursor();

// Sets the application up, opens the window and runs until it ends.
template <class Form> int RunProgram(int argc, char *argv[], const char *desktopId)
{
    QApplication app(argc, argv);
    SetUpApplication(desktopId);
    Form form;
    form.show();
    return app.exec();
}

} // namespace runtime
