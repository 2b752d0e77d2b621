// SPDX-License-Identifier: MIT
// A driver for profiling the weighted sheet (under callgrind, or by its own phase clock).
//
//   profile_scorvane startup        opens the sheet as the program does, paints it, exits
//   profile_scorvane pick N         then N picks on the first row, levels 85 and 75 in turn
//   profile_scorvane type N         then N typed digits in the first score field
//
// With callgrind's --collect-atstart=no only the picks or keystrokes are counted; start-up is
// profiled with collection on from the start. Each phase's wall time goes to stderr.

#include "runtime/application.h"
#include "scorvane/form1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <valgrind/callgrind.h>

int main(int argc, char *argv[])
{
    const char *mode = argc > 1 ? argv[1] : "startup";
    const int count = argc > 2 ? std::atoi(argv[2]) : 0;

    QElapsedTimer clock;
    clock.start();
    auto phase = [&clock](const char *name) {
        std::fprintf(stderr, "%-12s %8.2f ms\n", name, clock.nsecsElapsed() / 1e6);
        clock.restart();
    };

    QApplication app(argc, argv);
    phase("application");
    runtime::InstallStyle();
    phase("style");
    runtime::InstallFontSubstitutions();
    phase("fonts");
    scorvane::Form1 form;
    phase("build");
    form.show();
    phase("show");
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    phase("exposed");
    QApplication::processEvents();
    phase("painted");

    // Only the operations themselves are collected; the event loop pass after each, which
    // paints what it changed, is left out, so each operation starts on a clean backing store.
    if (std::strcmp(mode, "pick") == 0) {
        for (int k = 0; k < count; ++k) {
            CALLGRIND_TOGGLE_COLLECT;
            QTest::mouseClick(form.Options[0][k % 2 ? 5 : 2], Qt::LeftButton);
            CALLGRIND_TOGGLE_COLLECT;
            QApplication::processEvents();
        }
        phase("picks");
    } else if (std::strcmp(mode, "type") == 0) {
        form.Text1[0]->setFocus();
        for (int k = 0; k < count; ++k) {
            CALLGRIND_TOGGLE_COLLECT;
            form.Text1[0]->selectAll();
            QTest::keyClick(form.Text1[0], k % 2 ? Qt::Key_8 : Qt::Key_9);
            CALLGRIND_TOGGLE_COLLECT;
            QApplication::processEvents();
        }
        phase("keystrokes");
    }
    return 0;
}
