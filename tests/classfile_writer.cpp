// SPDX-License-Identifier: MIT
// The other program of tst_classfile's process tests.
//   classfile_writer hold PATH   opens the class file, prints "open" (or the error and exits
//                                1), and keeps it open until its input ends.
//   classfile_writer write PATH  applies the batches of classfile_stream.h one after another,
//                                printing k after apply(batch k) has returned, until killed.

#include "tests/classfile_stream.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

namespace {

void Say(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3 || (args[1] != u"hold" && args[1] != u"write")) {
        std::fputs("usage: classfile_writer hold|write PATH\n", stderr);
        return 2;
    }
    QString error;
    std::unique_ptr<classbook::ClassFile> file = classbook::ClassFile::Open(args[2], &error);
    if (!file) {
        Say(error);
        return 1;
    }
    if (args[1] == u"hold") {
        Say(QStringLiteral("open"));
        for (int c = std::getchar(); c != EOF; c = std::getchar()) {
        }
        return 0;
    }
    for (int k = 0;; ++k) {
        if (!file->apply(stream::Batch(k), nullptr, &error)) {
            std::fputs((error + u'\n').toUtf8().constData(), stderr);
            return 1;
        }
        Say(QString::number(k));
    }
}
