// SPDX-License-Identifier: MIT
// The main of the sheet benchmarks: a QApplication set up the way the programs set theirs up
// (Fusion style, font substitutions), on the offscreen platform unless told otherwise, and
// alive while the benchmarks run.

#include "runtime/application.h"

#include <QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    runtime::InstallStyle();
    runtime::InstallFontSubstitutions();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
