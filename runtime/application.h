// SPDX-License-Identifier: MIT
#pragma once

// What a program sets up once, before it builds any window: the application object (without
// the command line, and without an abort when there is no display), its desktop id and icon,
// Qt's own texts in Traditional Chinese, a style that looks the same on every desktop, the faces
// the design names mapped to installed ones; and the hand cursor of the pick buttons.
// RunProgram is a sheet's whole main.

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <functional>
#include <memory>

namespace runtime {

// The application object of a program that takes no command line: Qt reads none of its own
// options (-reverse, -style, -platform, ...), only the environment (QT_QPA_PLATFORM,
// QT_SCALE_FACTOR, ...). programPath is argv[0]; when there is none, the last part of
// desktopId names the program. When no window can be opened (no X or Wayland display to
// reach), it prints one line to stderr, in Chinese under a zh_TW locale, and ends the process
// with status 1; what Qt logged on the way is dropped then, and passed on as usual otherwise.
std::unique_ptr<QApplication> CreateApplication(const char *programPath, const char *desktopId);

// Maps the design's Windows faces to free faces of the same kind. Call once, before any
// window is built.
void InstallFontSubstitutions();

// Loads Qt's own Traditional Chinese texts (a field's context menu, for instance), where the
// system has them.
void InstallTranslations();

// The Fusion style with a plain light palette, so design colours look the same on every
// desktop theme.
void InstallStyle();

// The program's icon from the icon theme under its desktop id, or else the same icon compiled
// into the program (tallyfen_add_program puts data/icons/<size>/<id>.png under
// :/tallyfen/icons/); a null icon when neither has it.
QIcon ProgramIcon(const char *desktopId);

// All of the above but the application object, with the application's reverse-DNS desktop id
// ("org.tallyfen.scorvane"); ProgramIcon becomes every window's icon. The icon is looked up in
// the event-loop turn after the first window's first paint: finding it in the icon theme and
// decoding the compiled-in images costs more than a window's whole paint, and nothing of it is
// in the window's pixels.
void SetUpApplication(const char *desktopId);

// Runs work once the first window's first paint has gone to the window system, in the turn
// that sets the program's icon (SetUpApplication), or in the next event-loop turn when there is
// no first paint to wait for; never once context is gone. For what that paint does not show.
void AfterFirstPaint(QObject *context, std::function<void()> work);

// The hand cursor of the pick buttons (a 32 x 32, 16-colour image).
const QCursor &HandCursor();

// Sets the application up, opens the window and runs until it ends. Of the arguments only
// argv[0] is read.
template <class Form> int RunProgram(int argc, char *argv[], const char *desktopId)
{
    const std::unique_ptr<QApplication> app =
        CreateApplication(argc > 0 ? argv[0] : nullptr, desktopId);
    SetUpApplication(desktopId);
    Form form;
    form.show();
    return app->exec();
}

} // namespace runtime
