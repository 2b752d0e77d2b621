// SPDX-License-Identifier: MIT
// The libraries only some of the class book's work needs (minizip, libxlsxwriter, qpdf) are
// opened on first use (classbook/lazylibs.cpp; that the program does not link them is the test
// tallyfen_needed). Here the command line runs in this process, each library in turn made
// impossible to load: the command ends as every refusal does, one line naming the library and
// the package to install, status 1, nothing written; with the library back it works.

#include "classbook/lazylibs.h"
#include "classbook/messages.h"
#include "classbook/pdfjoin.h"
#include "tallyfen/cli.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace classbook;

namespace {

struct Outcome
{
    int status = -1;
    QString errors; // standard error
};

// The class book's command line, in this process, its standard error caught.
Outcome Run(const QStringList &arguments)
{
    QByteArrayList bytes{"tallyfen"};
    for (const QString &a : arguments)
        bytes << QFile::encodeName(a);
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    Outcome outcome;
    std::fflush(stderr);
    FILE *caught = std::tmpfile();
    const int saved = dup(STDERR_FILENO);
    if (!caught || saved < 0 || dup2(fileno(caught), STDERR_FILENO) < 0)
        return outcome;
    outcome.status = tallyfen::RunCommandLine(int(bytes.size()), argv.data());
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    std::rewind(caught);
    QByteArray text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, caught)) > 0;)
        text.append(buffer, qsizetype(n));
    std::fclose(caught);
    outcome.errors = QString::fromUtf8(text);
    return outcome;
}

// A document of one page, its cross-reference table left for qpdf to rebuild.
const QByteArray OnePage = "%PDF-1.4\n"
                           "1 0 obj <</Type /Catalog /Pages 2 0 R>> endobj\n"
                           "2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                           "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>> endobj\n"
                           "trailer <</Root 1 0 R>>\n%%EOF\n";

} // namespace

class TestLazyLibs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void missingLibrary_data();
    void missingLibrary();
    void join_data();
    void join();

private:
    QTemporaryDir m_dir;
    QString m_class;
};

void TestLazyLibs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_class = m_dir.filePath(QStringLiteral("301.tallyfen"));
    // Seventy students: their report cards are painted in parts on several cores and joined.
    QFile roster(m_dir.filePath(QStringLiteral("roster.csv")));
    QVERIFY(roster.open(QIODevice::WriteOnly));
    roster.write("座號,姓名,作業1,期中考,期末考\n");
    for (int i = 1; i <= 70; ++i)
        roster.write(QStringLiteral("%1,學生%1,%2,%3,%4\n")
                         .arg(i)
                         .arg(60 + i % 40)
                         .arg(50 + i % 50)
                         .arg(40 + i % 60)
                         .toUtf8());
    roster.close();
    QCOMPARE(Run({"new", m_class, "--sheet", "weighted"}).status, 0);
    QCOMPARE(Run({"import", m_class, roster.fileName()}).status, 0);
    // What the imports below read, written while every library is there.
    QCOMPARE(Run({"export", m_class, m_dir.filePath(QStringLiteral("in.xlsx"))}).status, 0);
    QCOMPARE(Run({"export", m_class, m_dir.filePath(QStringLiteral("in.zip"))}).status, 0);
}

void TestLazyLibs::missingLibrary_data()
{
    QTest::addColumn<int>("which");    // a LazyLibrary
    QTest::addColumn<QString>("file"); // what the library is opened by instead
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("written");  // the file the command writes, or none
    QTest::addColumn<QStringList>("said"); // pieces of the line, in order

    const QString absent = QStringLiteral("libtallyfen-absent.so.0");
    const QString cannotOpen = QStringLiteral(
        " could not be loaded (libtallyfen-absent.so.0: cannot open shared object file");
    QTest::newRow("an XLSX export without libxlsxwriter")
        << int(LazyLibrary::Xlsxwriter) << absent << QStringList{"export", "CLASS", "out.xlsx"}
        << "out.xlsx"
        << QStringList{"out.xlsx: the XLSX writing library libtallyfen-absent.so.0" + cannotOpen};
    QTest::newRow("an XLSX import without minizip")
        << int(LazyLibrary::Minizip) << absent << QStringList{"import", "CLASS", "in.xlsx"}
        << QString()
        << QStringList{"in.xlsx: the zip library libtallyfen-absent.so.0" + cannotOpen};
    QTest::newRow("a OneRoster export without minizip")
        << int(LazyLibrary::Minizip) << absent << QStringList{"export", "CLASS", "out.zip"}
        << "out.zip"
        << QStringList{"out.zip: the zip library libtallyfen-absent.so.0" + cannotOpen};
    QTest::newRow("a OneRoster import without minizip")
        << int(LazyLibrary::Minizip) << absent << QStringList{"import", "CLASS", "in.zip"}
        << QString() << QStringList{"in.zip: the zip library libtallyfen-absent.so.0" + cannotOpen};
    QTest::newRow("report cards in parts without qpdf, refused before they are painted")
        << int(LazyLibrary::Qpdf) << absent << QStringList{"export", "CLASS", "cards.pdf"}
        << "cards.pdf"
        << QStringList{"cards.pdf: the parts of the report cards could not be joined: the PDF "
                       "library libtallyfen-absent.so.0" +
                       cannotOpen};
    // zlib is there, and has none of minizip's functions.
    QTest::newRow("a library without the functions, the first one missing named")
        << int(LazyLibrary::Minizip) << QStringLiteral("libz.so.1")
        << QStringList{"export", "CLASS", "out.zip"} << "out.zip"
        << QStringList{"out.zip: the zip library libz.so.1 could not be loaded (",
                       "libz.so.1: undefined symbol: unzOpen64)"};
}

void TestLazyLibs::missingLibrary()
{
    QFETCH(int, which);
    const auto library = LazyLibrary(which);
    QFETCH(QString, file);
    QFETCH(QStringList, arguments);
    QFETCH(QString, written);
    QFETCH(QStringList, said);
    for (QString &a : arguments)
        a = a == u"CLASS" ? m_class : a.contains(u'.') ? m_dir.filePath(a) : a;
    const QString target = written.isEmpty() ? QString() : m_dir.filePath(written);
    if (!target.isEmpty())
        QFile::remove(target);
    const QDir dir(m_dir.path());
    const QStringList before =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    SetLazyLibraryFileForTest(library, file);
    const Outcome refused = Run(arguments);
    SetLazyLibraryFileForTest(library, {});
    QCOMPARE(refused.status, 1);
    const QString line = refused.errors.trimmed();
    QVERIFY2(!line.contains(u'\n'), qPrintable(line));
    qsizetype at = 0;
    for (const QString &piece : said) {
        at = line.indexOf(piece, at);
        QVERIFY2(at >= 0, qPrintable(line + u'\n' + piece));
    }
    const char *package = library == LazyLibrary::Minizip      ? CLASSBOOK_MINIZIP_PACKAGE
                          : library == LazyLibrary::Xlsxwriter ? CLASSBOOK_XLSXWRITER_PACKAGE
                                                               : CLASSBOOK_QPDF_PACKAGE;
    QVERIFY2(line.endsWith(*package
                               ? QStringLiteral("; install the Debian package %1 and try again")
                                     .arg(QLatin1String(package))
                               : QStringLiteral("; install the package that provides it and "
                                                "try again")),
             qPrintable(line));
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);

    // The library is tried again on the next use.
    const Outcome again = Run(arguments);
    QVERIFY2(again.status == 0, qPrintable(again.errors));
    if (!target.isEmpty())
        QVERIFY(QFileInfo(target).size() > 0);
}

// The parts of a long run of report cards joined through qpdf's C API: the pages in order, or
// qpdf's own words for the part it cannot read.
void TestLazyLibs::join_data()
{
    QTest::addColumn<std::vector<QByteArray>>("parts");
    QTest::addColumn<QString>("said"); // the refusal, or empty for the joined document

    QTest::newRow("three parts, one document of their three pages")
        << std::vector<QByteArray>{OnePage, OnePage, OnePage} << QString();
    QTest::newRow("a part that is no PDF, named")
        << std::vector<QByteArray>{OnePage, "no PDF at all"}
        << "the parts of the report cards could not be joined: part 2: ";
}

void TestLazyLibs::join()
{
    QFETCH(std::vector<QByteArray>, parts);
    QFETCH(QString, said);
    SetLanguage(Language::English);
    QByteArray joined;
    QString error;
    const bool ok = JoinPdfs(parts, &joined, &error);
    if (!said.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY2(error.startsWith(said) && error.size() > said.size(), qPrintable(error));
        return;
    }
    QVERIFY2(ok, qPrintable(error));
    QVERIFY(joined.startsWith("%PDF-"));
    const QString text = QString::fromLatin1(joined);
    QVERIFY2(text.contains(QRegularExpression(QStringLiteral("/Count\\s+3\\b"))),
             joined.constData());
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page\\b"))), 3);
}

QTEST_APPLESS_MAIN(TestLazyLibs)
#include "tst_lazylibs.moc"
