// SPDX-License-Identifier: MIT
#pragma once

// 取回本機 from the window: a section of the school's server taken home as a new class file,
// through school::TakeHome as `tallyfen take` does. The take runs on a connection of its own on
// a thread of its own (RunLong: after half a second a progress dialog with 取消, which returns at
// once); it writes a hidden file beside the target, which is renamed into place only when the
// take is done and was not cancelled, so a failed or cancelled take leaves nothing there. A file
// that exists is never replaced, an open class file least of all.

#include "school/schoolserver.h"
#include "tallyfen/longrun.h"

#include <QString>

class QMainWindow;
class QMenu;
class QWidget;

namespace school {
class SectionStore;
}

namespace tallyfen {

// Takes the section home as path, over login (its password included); *error says why when it
// was not done (empty when cancelled).
LongRun TakeHomeTo(QWidget *parent, const school::Login &login, qint64 section, const QString &path,
                   QString *error);

// The whole 取回本機 of the window: asks where (a .tallyfen, proposed as name in the home folder;
// asked again after a file that exists), takes the section there, says how it went and offers
// to open the copy. The path written, or empty.
QString TakeHomeFromWindow(QWidget *parent, const school::Login &login, qint64 section,
                           const QString &name);

// The school's entries of a section's window: 取回本機… (for the section's teacher, refused while
// typing waits for the server) and, when the server says the login is an administrator,
// 學校管理….
void AddSchoolActions(QMainWindow &window, QMenu &menu, school::SectionStore &section);

} // namespace tallyfen
