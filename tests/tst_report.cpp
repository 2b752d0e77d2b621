// SPDX-License-Identifier: MIT
// Report cards as the teacher hands them out: the PDF read back by poppler's own tools, page by
// page, for what a parent reads on it (the student's texts, the comment, the signature line),
// the fonts it carries, and where its words lie on the page.

#include "classbook/classfile.h"
#include "classbook/layout.h"
#include "classbook/messages.h"
#include "classbook/report.h"
#include "classbook/scheme/templates.h"
#include "classbook/schemereport.h"
#include "runtime/application.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace classbook;

namespace {

// Runs a poppler tool to its end and returns what it wrote on standard output, read as UTF-8. A
// tool that can't start, takes over 60 seconds, crashes or exits with another code than 0 gives a
// null string, so callers see missing text rather than half an answer. Standard error is not
// returned.
QString Run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The text of each page, as pdftotext reads it (pages end in a form feed).
QStringList PageTexts(const QString &pdf)
{
    QStringList pages = Run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}).split(u'\f');
    // The form feed after the last page leaves an empty piece at the end of the split, which would
    // count as one page too many. A failed Run ends here as well: a null string splits into one
    // empty piece, so the list comes back with no pages.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Drops the whitespace that pdftotext puts in where a text is wrapped, spaced out or set in
// columns. An expected text that holds spaces or line breaks must go through here too, or it can't
// match a squeezed page.
QString Squeezed(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("\\s")));
    return text;
}

// Builds a student whose fields are the scores in the order given, with no filling up to the
// sheet's shape, so callers pass as many scores as the sheet has fields. The number is the seat
// behind a fixed prefix: seat 7 gives 114007.
Student Weighted(int seat, const QString &name, const QStringList &scores, const QString &comment)
{
    Student s;
    s.seat = seat;
    s.number = QStringLiteral("11400%1").arg(seat);
    s.name = name;
    for (const QString &score : scores)
        s.fields.push_back(score);
    s.comment = comment;
    return s;
}

// The same student on a quick sheet: the fields are filled up with empty ones to the sheet's
// shape, and the homework that was given a score is ticked.
Student Quick(int seat, const QString &name, const QStringList &scores, const QString &comment)
{
    Student s = Weighted(seat, name, scores, comment);
    s.fields.resize(ShapeOf(SheetKind::Quick).fields);
    s.ticks.assign(ShapeOf(SheetKind::Quick).ticks, false);
    // The first two scores are the exams, which have no tick, so tick i belongs to field i + 2.
    // Four scores tick homework 1 and 2; six tick homework 1 to 4.
    for (int i = 0; i + 2 < int(scores.size()); ++i)
        s.ticks[i] = true;
    return s;
}

// The first code point of the Private Use Area, which has no meaning in Unicode itself and prints
// only if a font brings its own glyph for it.
const QString Pua = QString(QChar(0xE000));

} // namespace

// Qt Test calls each private slot once for every row of its _data slot. The slots share one
// temporary directory, removed with the object, and read each PDF back right after writing it.
class TestReport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Writes the cards with the sheet's design settings and returns the path. Every call uses the
    // same cards.pdf, so a test must read what it needs before it calls this again. An error is
    // only printed as a warning; the caller's checks on the pages have to notice it.
    QString Write(const ClassInfo &info, const std::vector<Student> &students,
                  const ReportOptions &options)
    {
        const QString pdf = m_dir.filePath(QStringLiteral("cards.pdf"));
        QString error;
        if (!WriteReportCardsPdf(pdf, info, DesignSettings(info.sheet), students, options, &error))
            qWarning("%s", qPrintable(error));
        return pdf;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Must come before the first PDF is painted, since the substitutions decide which faces
        // stand in for the fonts the cards ask for.
        runtime::InstallFontSubstitutions();
        // Run hands back standard output only, and pdftotext may tell its version on standard
        // error. An empty answer is therefore no proof that the tool is absent, and the exit code
        // is asked as well.
        QVERIFY2(!Run(QStringLiteral("pdftotext"), {QStringLiteral("-v")}).isNull() ||
                     QProcess::execute(QStringLiteral("pdftotext"), {QStringLiteral("-v")}) == 0,
                 "pdftotext (poppler-utils) is needed");
    }

    // Each student's page holds that student's name, number, every score, the semester score,
    // the comment and the parent's signature line, and nothing of the sheet window.
    void eachPageHoldsItsStudentsCard_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("count");
        QTest::newRow("weighted sheet, one page a student")
            << int(SheetKind::Weighted) << int(CardLayout::Page) << 3;
        QTest::newRow("quick sheet, one page a student")
            << int(SheetKind::Quick) << int(CardLayout::Page) << 3;
        QTest::newRow("two a sheet, the last sheet half full")
            << int(SheetKind::Weighted) << int(CardLayout::Pair) << 5;
        QTest::newRow("a grade's run, written in parts on every core and joined in order")
            << int(SheetKind::Weighted) << int(CardLayout::Page) << 100;
    }
    void eachPageHoldsItsStudentsCard()
    {
        QFETCH(int, sheet);
        QFETCH(int, layout);
        QFETCH(int, count);
        const auto kind = SheetKind(sheet);
        // The first three students carry the rare characters and the Private Use one, so a row
        // needs at least three students to cover them all.
        const QStringList names = {QStringLiteral("王堃"), QStringLiteral("李喆峯"),
                                   QStringLiteral("陳") + Pua + QStringLiteral("明")};
        std::vector<Student> students;
        for (int i = 0; i < count; ++i) {
            const QString name =
                i < names.size() ? names[i] : QStringLiteral("學生%1號").arg(i + 1);
            // The first three scores change with the student and the last three are fixed. Student
            // 1 gets 61, 72 and 83, student 2 gets 62, 73 and 82. The 55.5 covers a score with a
            // decimal part.
            const QStringList scores = {QString::number(61 + i % 30), QString::number(72 + i % 20),
                                        QString::number(83 - i % 10), QStringLiteral("94"),
                                        QStringLiteral("55.5"),       QStringLiteral("100")};
            // The place number makes each comment unique, and the characters on both sides of it
            // keep 第1位 from matching inside 第11位. The line break checks that a comment of more
            // than one line arrives whole.
            const QString comment = QStringLiteral("第%1位：上課專心，\n作業整齊。").arg(i + 1);
            students.push_back(kind == SheetKind::Weighted ? Weighted(i + 1, name, scores, comment)
                                                           : Quick(i + 1, name, scores, comment));
        }
        ReportOptions options;
        options.layout = CardLayout(layout);
        options.school = {QStringLiteral("臺北市立示範國民中學"), QStringLiteral("林老師"),
                          DateStyle::Roc};
        options.date = QDate(2026, 1, 20);
        const ClassInfo info{QStringLiteral("301"), QStringLiteral("115"), QStringLiteral("1"),
                             kind};
        const QStringList pages = PageTexts(Write(info, students, options));
        const int perSheet = options.layout == CardLayout::Pair ? 2 : 1;
        // Division rounded up: five students at two a sheet give (5 + 1) / 2 = 3 sheets, the last
        // with one card.
        QCOMPARE(pages.size(), (count + perSheet - 1) / perSheet);
        for (int i = 0; i < count; ++i) {
            const QString page = Squeezed(pages[i / perSheet]);
            const Student &s = students[size_t(i)];
            // Goes into every failure message below: which student it was and the first 400
            // characters of the page as read.
            const QString at = QStringLiteral("student %1: ").arg(i + 1) + page.left(400);
            // These are the texts as they look once squeezed. The date is printed with spaces,
            // 中華民國 115 年 1 月 20 日, and 2026 is the year 115 of the Republic; term 1 reads as 上學期.
            for (const QString &text :
                 {s.name, s.number, Squeezed(s.comment), QStringLiteral("家長簽章"),
                  QStringLiteral("導師簽章"), QStringLiteral("臺北市立示範國民中學"),
                  QStringLiteral("115學年度上學期301班"), QStringLiteral("導師：林老師"),
                  QStringLiteral("中華民國115年1月20日"), QStringLiteral("及格標準：60分")})
                QVERIFY2(page.contains(text), qPrintable(text + QStringLiteral(" missing; ") + at));
            // The fields a quick sheet leaves empty pass here by themselves, as contains is true
            // for an empty text. Only filled fields are really looked for.
            for (const QString &score : s.fields)
                QVERIFY2(page.contains(score),
                         qPrintable(score + QStringLiteral(" missing; ") + at));
            // The other students' names are on no page but their own (and their pair's).
            for (int j = 0; j < count; ++j)
                if (j / perSheet != i / perSheet)
                    QVERIFY2(!page.contains(Squeezed(students[size_t(j)].comment)), qPrintable(at));
            for (const QString &window :
                 {QStringLiteral("歸零"), QStringLiteral("清除"), QStringLiteral("關閉")})
                QVERIFY2(!page.contains(window), qPrintable(window + QStringLiteral(": ") + at));
        }
        const QString fonts =
            Run(QStringLiteral("pdffonts"), {m_dir.filePath(QStringLiteral("cards.pdf"))});
        // The first two lines of pdffonts are the column titles and the dashes under them. A
        // document without fonts leaves no rows, which the next check catches; the loop alone
        // would pass it.
        const QStringList rows = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY2(!rows.isEmpty(), qPrintable(fonts));
        // The type is expected to be two words, as in CID TrueType, which puts emb at index 4
        // after name, type and encoding. A font that isn't embedded would print differently, or
        // not at all, on a machine without it. A row that is too short gives an empty value and
        // fails.
        for (const QString &row : rows) // name type encoding emb sub uni object ID
            QVERIFY2(row.split(u' ', Qt::SkipEmptyParts).value(4) == u"yes", qPrintable(fonts));
    }

    // Cards are worked out a run at a time as they are painted: across the runs' seams each
    // page still holds its own student, with the class means beside the scores.
    void cardsKeepTheirStudentsAcrossRuns_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("one a page") << int(CardLayout::Page);
        QTest::newRow("two a sheet") << int(CardLayout::Pair);
    }
    void cardsKeepTheirStudentsAcrossRuns()
    {
        QFETCH(int, layout);
        const int count = 1030; // past two runs' ends
        std::vector<Student> students;
        for (int i = 0; i < count; ++i)
            students.push_back(Weighted(i + 1, QStringLiteral("學生%1號").arg(i + 1),
                                        {QString::number(i % 100), "2", "3", "4", "5", "6"}, {}));
        ReportOptions options;
        options.layout = CardLayout(layout);
        // No score equals 12.34, so finding it on a page proves that the mean itself was printed.
        options.means = {{QStringLiteral("作業1"), QStringLiteral("12.34")}};
        const QString pdf = m_dir.filePath(QStringLiteral("runs.pdf"));
        {
            // The writer lives in its own block because the PDF is complete only once it is
            // destroyed; pdftotext must not read the file before that. Painting goes straight to a
            // device here, so the test sets the page size and orientation itself.
            QPdfWriter writer(pdf);
            writer.setPageSize(QPageSize(QPageSize::A4));
            if (options.layout == CardLayout::Pair)
                writer.setPageOrientation(QPageLayout::Landscape);
            QString error;
            QVERIFY2(PaintReportCards(&writer, {QStringLiteral("301"), {}, {}, SheetKind::Weighted},
                                      DesignSettings(SheetKind::Weighted), students, options,
                                      &error),
                     qPrintable(error));
        }
        const QStringList pages = PageTexts(pdf);
        const int perSheet = options.layout == CardLayout::Pair ? 2 : 1;
        QCOMPARE(pages.size(), (count + perSheet - 1) / perSheet);
        // The indexes lie on both sides of 512 and 1024, where a student could slip by one, along
        // with the first and the last student. Reading all 1030 would add time and little else.
        for (const int i : {0, 510, 511, 512, 513, 1022, 1023, 1024, 1025, count - 1}) {
            const QString page = Squeezed(pages[i / perSheet]);
            QVERIFY2(page.contains(QStringLiteral("學生%1號").arg(i + 1)) &&
                         page.contains(QStringLiteral("12.34")),
                     qPrintable(QStringLiteral("student %1: ").arg(i + 1) + page.left(300)));
            // Only the neighbouring sheets are looked at, since a slip at a seam would bring in
            // one of their students. For index 511 at two a sheet, which is sheet 255, these are
            // 509 on sheet 254 and 513 on sheet 256. The bounds drop the neighbours before the
            // first student and after the last.
            for (const int other : {i - perSheet, i + perSheet})
                if (other >= 0 && other < count && other / perSheet != i / perSheet)
                    QVERIFY2(
                        !page.contains(QStringLiteral("學生%1號").arg(other + 1)),
                        qPrintable(
                            QStringLiteral("student %1 on %2's page").arg(other + 1).arg(i + 1)));
        }
    }

    // 取消 at the first word of progress, while the class is still being worked out: no file,
    // nothing beside it, the older file as it was; progress is told on the painting's own
    // thread (where a window lets its events through).
    void cancelWhileWorkingOutLeavesNothing_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("a sheet's report cards") << "cards";
        QTest::newRow("the class overview") << "overview";
        QTest::newRow("a scheme class's report cards") << "scheme";
        QTest::newRow("a scheme class's cards of every subject") << "every subject";
    }
    void cancelWhileWorkingOutLeavesNothing()
    {
        QFETCH(QString, what);
        QTemporaryDir work;
        const QString target = work.filePath(QStringLiteral("out.pdf"));
        {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        }
        const int count = 3000;
        std::vector<Student> students;
        for (int i = 0; i < count; ++i)
            students.push_back(Weighted(i + 1, QStringLiteral("學生%1號").arg(i + 1),
                                        {QString::number(i % 100), "2", "3", "4", "5", "6"}, {}));
        std::unique_ptr<ClassFile> scheme;
        // Only "scheme" and "every subject" begin with these letters; the other two rows work from
        // the students above and need no class file.
        if (what.startsWith(u's') || what.startsWith(u'e')) {
            QString error;
            const scheme::Scheme s =
                *scheme::Template(QStringLiteral("高中-期中20期中20期末30平時30"));
            scheme = ClassFile::Create(work.filePath(QStringLiteral("s.tallyfen")),
                                       {"301", "115", "上", SheetKind::Scheme}, {}, &error, &s);
            QVERIFY2(scheme, qPrintable(error));
            Batch batch;
            for (int i = 1; i <= count; ++i) {
                Student st;
                st.seat = i;
                st.name = QStringLiteral("學生%1號").arg(i);
                batch.inserts.push_back(std::move(st));
            }
            QVERIFY2(scheme->apply(batch, nullptr, &error), qPrintable(error));
        }
        // Taken after the class file is made, so that whatever belongs to it is already counted.
        // Hidden entries are listed too, or a temporary file left under a dotted name would go
        // unseen.
        const QStringList before = QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden);

        // Atomic because the painting may look at it from other threads while the progress
        // callback sets it.
        std::atomic<bool> cancel{false};
        QThread *const painting = QThread::currentThread();
        bool elsewhere = false;
        StreamControl control;
        control.cancel = &cancel;
        // Cancels at the very first call and notes whether any call came from another thread than
        // the one that started the painting.
        control.progress = [&](std::size_t, std::size_t) {
            elsewhere = elsewhere || QThread::currentThread() != painting;
            cancel = true;
        };
        const ClassInfo info{QStringLiteral("301"), {}, {}, SheetKind::Weighted};
        const std::vector<QString> settings = DesignSettings(SheetKind::Weighted);
        QString error;
        bool written = true;
        if (what == u"cards") {
            ReportOptions options;
            options.control = control;
            written = WriteReportCardsPdf(target, info, settings, students, options, &error);
        } else if (what == u"overview") {
            written = WriteOverviewPdf(target, info, {}, settings, students, &error, control);
        } else {
            written = WriteSchemeReportCardsPdf(
                target, *scheme, what == u"scheme" ? scheme->subjects().front().id : AllSubjects,
                &error, control);
        }
        QVERIFY(!written);
        // The text tells a cancelled run from one that failed for some other reason, which would
        // also return false.
        QCOMPARE(error, Cancelled());
        // Shows that progress was told at least once; nothing else sets the flag.
        QVERIFY(cancel);
        if (what != u"cards") // a sheet's long run is painted in parts on every core
            QVERIFY(!elsewhere);
        QFile old(target);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden), before);
    }

    void pageCounts_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("size"); // as pdfinfo gives it
        QTest::newRow("one A4 page a student") << int(CardLayout::Page) << 4 << 4 << "595 x 842";
        QTest::newRow("two A5 a landscape A4 sheet")
            << int(CardLayout::Pair) << 4 << 2 << "842 x 595";
        QTest::newRow("an odd count leaves half a sheet")
            << int(CardLayout::Pair) << 5 << 3 << "842 x 595";
        QTest::newRow("the window's picture, one page a student")
            << int(CardLayout::Window) << 3 << 3 << "595 x 842";
    }
    void pageCounts()
    {
        QFETCH(int, layout);
        QFETCH(int, students);
        QFETCH(int, pages);
        QFETCH(QString, size);
        std::vector<Student> class_;
        for (int i = 0; i < students; ++i)
            class_.push_back(
                Weighted(i + 1, QStringLiteral("學生"), {"1", "2", "3", "4", "5", "6"}, {}));
        ReportOptions options;
        options.layout = CardLayout(layout);
        const QString pdf =
            Write({QStringLiteral("301"), {}, {}, SheetKind::Weighted}, class_, options);
        const QString info = Run(QStringLiteral("pdfinfo"), {pdf});
        // The newline closes the number, so that 3 pages can't match 30.
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\n").arg(pages))),
                 qPrintable(info));
        // pdfinfo pads its labels to one column, so the spaces belong to the match; the unit and
        // paper name that follow the size are not looked at.
        QVERIFY2(info.contains(QStringLiteral("Page size:       %1").arg(size)), qPrintable(info));
        // The window's picture still shows the window; the document does not.
        const QString text = Squeezed(PageTexts(pdf).value(0));
        QCOMPARE(text.contains(QStringLiteral("歸零")), options.layout == CardLayout::Window);
    }

    // A name far too long for its box and a comment of the most a text may hold are set
    // smaller and wrapped: every character is on the page, inside the margins, and the
    // comment ends above the teacher's line.
    void longTextsStayInTheirBoxes_data()
    {
        QTest::addColumn<int>("layout");
        QTest::newRow("one a page") << int(CardLayout::Page);
        QTest::newRow("two a sheet") << int(CardLayout::Pair);
    }
    void longTextsStayInTheirBoxes()
    {
        QFETCH(int, layout);
        // 47 characters: 2 in front, 40 times the same rare one, and 5 at the end that show
        // whether the tail was cut off.
        const QString name =
            QStringLiteral("歐陽") + QString(40, QChar(0x5803)) + QStringLiteral("名字的最後");
        QString comment;
        // The sentence is 15 characters long, so 66 of them make exactly 990 and the cut below
        // removes nothing. With the 6 closing characters the comment is 996 long.
        while (comment.size() < 990)
            comment += QStringLiteral("這學期上課認真，作業按時繳交，");
        comment = comment.left(990) + QStringLiteral("評語的結尾。");
        ReportOptions options;
        options.layout = CardLayout(layout);
        const QString pdf =
            Write({QStringLiteral("301"), {}, {}, SheetKind::Weighted},
                  {Weighted(1, name, {"1", "2", "3", "4", "5", "6"}, comment)}, options);
        const QString page = Squeezed(PageTexts(pdf).value(0));
        QVERIFY2(page.contains(name), qPrintable(page.left(300)));
        QVERIFY2(page.contains(Squeezed(comment)), qPrintable(page.left(300)));

        // Word boxes, in points from the page's top left corner.
        const QString boxes =
            Run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
        // Groups 1 to 4 are the left, top, right and bottom of the box, group 5 the word itself.
        static const QRegularExpression word(
            QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" "
                           "yMax=\"([\\d.]+)\">([^<]*)<"));
        const bool pair = options.layout == CardLayout::Pair;
        // An A5 card is an A4 card scaled by 1/√2, so its margin shrinks with it: 42.52 points,
        // which is 15 mm, become 30.07.
        const double scale = pair ? 0.7071 : 1.0;
        const double margin = 42.52 * scale;
        // 420.94 is half of a landscape A4's width: the only student is on the left card, and its
        // words must not cross into the right half. The limit is 552.76 points on a full page and
        // 390.87 on a half sheet.
        const double right = (pair ? 420.94 : 595.28) - margin;
        double commentEnd = -1, teacherTop = -1;
        int words = 0;
        for (auto it = word.globalMatch(boxes); it.hasNext();) {
            const auto m = it.next();
            const double x0 = m.captured(1).toDouble(), y0 = m.captured(2).toDouble();
            const double x1 = m.captured(3).toDouble(), y1 = m.captured(4).toDouble();
            const QString text = m.captured(5);
            ++words;
            if (text == u"✂" || text == u"沿虛線剪開") // the cut line's note, in the margin
                continue;
            // One point of slack on each side, as the boxes come from the font's measures and not
            // from the ink.
            if (x0 < margin - 1 || x1 > right + 1 || y1 > 841.89 * scale - margin + 1 ||
                y0 < margin - 1)
                QFAIL(qPrintable(QStringLiteral("%1 lies outside the margins: %2 %3 %4 %5")
                                     .arg(text)
                                     .arg(x0)
                                     .arg(y0)
                                     .arg(x1)
                                     .arg(y1)));
            // The bottom of the word that holds the comment's last characters. Together with the
            // top of the teacher's line it gives the order on the page, as y grows downwards; -1
            // stays when a word is not found and fails the check below.
            if (text.contains(QStringLiteral("結尾")))
                commentEnd = y1;
            if (text.startsWith(QStringLiteral("導師：")))
                teacherTop = y0;
        }
        // If the pattern matched nothing, the loop would have found nothing outside the margins
        // either.
        QVERIFY(words > 0);
        QVERIFY2(commentEnd > 0 && teacherTop > 0 && commentEnd < teacherTop,
                 qPrintable(QStringLiteral("comment ends at %1, the teacher's line starts at %2")
                                .arg(commentEnd)
                                .arg(teacherTop)));
    }

    // Rare characters print from whichever of the faces holds them: 堃 喆 峯 from the Ming
    // face, a school character of the Private Use Area from its Hong Kong cut.
    void rareCharactersPrint()
    {
        // Fails rather than skips: without this font the check below would say nothing about the
        // faces the cards rely on.
        if (!QFontDatabase::families().contains(QStringLiteral("AR PL UMing HK")))
            QFAIL("fonts-arphic-uming (AR PL UMing HK) is needed");
        const QString name = QStringLiteral("堃喆峯") + Pua;
        const QString pdf = Write({QStringLiteral("301"), {}, {}, SheetKind::Weighted},
                                  {Weighted(1, name, {"1", "2", "3", "4", "5", "6"}, name)}, {});
        // Once as the student's name and once as the comment, so both places must find the glyphs.
        QCOMPARE(Squeezed(PageTexts(pdf).value(0)).count(name), 2);
    }

    // Checks the card's contents without a PDF. The weights are in the order final exam, midterm,
    // homework, the same as the first fields of the sheet.
    void cardOfTheQuickSheet()
    {
        Student s = Quick(1, QStringLiteral("甲"), {"80", "70", "90", "85"}, {});
        // Fields 0 and 1 are the exams, so field 4 is homework 3. Being filled in keeps its row on
        // the card, and being unticked makes the row read 不計 and keeps the 60 out of the average.
        // Counted in, it would lower the semester score to 76.5.
        s.fields[4] = QStringLiteral("60"); // homework 3, not ticked
        const ReportCard card = CardOf(SheetKind::Quick, {"40", "30", "30"}, s);
        QStringList items, scores;
        for (const ReportRow &r : card.rows) {
            items << r.item;
            scores << r.score;
        }
        // Homework 4 to 10 are neither ticked nor filled in, so they are left out.
        QCOMPARE(items, (QStringList{"期末考", "期中考", "平時作業1", "平時作業2", "平時作業3",
                                     "平時作業（計分者平均）"}));
        QCOMPARE(scores, (QStringList{"80", "70", "90", "85", "不計", ""}));
        QCOMPARE(card.rows[0].weight, QStringLiteral("40%"));
        // The homework average is (90 + 85) / 2 = 87.5, which makes the total 79.25. Rounding
        // would give 79.3, so this value holds the rule that the total is cut.
        QCOMPARE(card.semester, QStringLiteral("79.2")); // 32 + 21 + 87.5 * .3, cut down
        QCOMPARE(card.verdict, ReportCard::Verdict::Passed);
    }

    // Every page of the overview carries the header row and its footer; every student is on
    // one page, in order; the statistics follow the last row, on a page of their own when the
    // last page has no room for them.
    void overviewPages_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("pages");
        QTest::newRow("a small class on one page") << 5 << 1;
        QTest::newRow("a full page, the statistics on the next") << 29 << 2;
        QTest::newRow("rows over two pages") << 40 << 2;
    }
    void overviewPages()
    {
        QFETCH(int, students);
        QFETCH(int, pages);
        std::vector<Student> class_;
        for (int i = 0; i < students; ++i)
            class_.push_back(Weighted(i + 1, QStringLiteral("學生%1號").arg(i + 1),
                                      {"1", "2", "3", "4", "5", QString::number(i)}, {}));
        const QString pdf = m_dir.filePath(QStringLiteral("overview.pdf"));
        QString error;
        QVERIFY2(WriteOverviewPdf(pdf, {QStringLiteral("301"), {}, {}, SheetKind::Weighted},
                                  {QStringLiteral("示範國中"), {}, DateStyle::Roc},
                                  DesignSettings(SheetKind::Weighted), class_, &error),
                 qPrintable(error));
        const QStringList texts = PageTexts(pdf);
        QCOMPARE(texts.size(), pages);
        // The next student expected, carried from page to page. A page moves it on for as long as
        // it holds the following student, so one who is missing or stands on an earlier page stops
        // the count, and the check after the loop fails. With 29 students it reaches 30 on page 1,
        // and page 2, with the statistics only, adds nothing.
        int next = 1;
        for (int p = 0; p < pages; ++p) {
            const QString page = Squeezed(texts[p]);
            for (const QString &text :
                 {QStringLiteral("座號"), QStringLiteral("學期總分"), QStringLiteral("名次"),
                  QStringLiteral("示範國中"), QStringLiteral("301班"),
                  QStringLiteral("第%1頁，共%2頁").arg(p + 1).arg(pages)})
                QVERIFY2(page.contains(text), qPrintable(text + u' ' + page.left(300)));
            while (next <= students && page.contains(QStringLiteral("學生%1號").arg(next)))
                ++next;
            // The standard deviation stands for the statistics block: it must be on the last page
            // and on no page before it.
            QCOMPARE(page.contains(QStringLiteral("標準差")), p == pages - 1);
        }
        QCOMPARE(next, students + 1);
        QVERIFY(Run(QStringLiteral("pdfinfo"), {pdf}).contains(QStringLiteral("842 x 595")));
    }

    // Totals are ranked as texts, as the sheet shows them. A rank is one more than the number of
    // higher totals, so 70 behind 90, 80 and 80 is fourth, and 0 means no rank. 1E+309 is beyond a
    // double's range and gets 0, without pushing the others down.
    void ranks_data()
    {
        QTest::addColumn<QStringList>("totals");
        QTest::addColumn<QList<int>>("ranks");
        QTest::newRow("equal totals share a rank, the next skips")
            << QStringList{" 90", " 80", " 80", " 70"} << QList<int>{1, 2, 2, 4};
        QTest::newRow("a total without a number has none")
            << QStringList{" 60", "", " NaN", " 75.5"} << QList<int>{2, 0, 0, 1};
        QTest::newRow("negative and infinite totals")
            << QStringList{"-3", " 1E+309", " 0"} << QList<int>{2, 0, 1};
    }
    void ranks()
    {
        QFETCH(QStringList, totals);
        QFETCH(QList<int>, ranks);
        const std::vector<int> got = RanksOf({totals.begin(), totals.end()});
        QCOMPARE(QList<int>(got.begin(), got.end()), ranks);
    }

    // A class mean is over the scores that hold a number: a text or an empty field is left
    // out, not counted as 0.
    void classMeansLeaveOutScoresWithoutANumber()
    {
        const std::vector<Student> students = {
            Weighted(1, QStringLiteral("甲"), {"80", "", "70", "1", "2", "3"}, {}),
            Weighted(2, QStringLiteral("乙"), {"缺", "", "75", "1", "2", "3"}, {}),
            Weighted(3, QStringLiteral("丙"), {"91", "", "80", "1", "2", "3"}, {})};
        const std::map<QString, QString> means =
            ClassMeans(SheetKind::Weighted, DesignSettings(SheetKind::Weighted), students);
        // Over the two numbers, (80 + 91) / 2; with 缺 counted as 0 it would be 57.00.
        QCOMPARE(means.at(QStringLiteral("作業1")), QStringLiteral("85.50"));
        QCOMPARE(means.at(QStringLiteral("作業3")), QStringLiteral("75.00"));
        // Homework 2 is empty for everyone, so there is nothing to divide by: the item has no
        // entry at all, rather than a mean of 0.
        QVERIFY(!means.count(QStringLiteral("作業2")));
        QVERIFY(!means.count(QStringLiteral("作業平均"))); // a result row has none
    }

    // The Republic's year is the Western year less 1911, so 1912 is year 1. Months and days are
    // written without a leading zero.
    void dateText_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("style");
        QTest::addColumn<QString>("text");
        QTest::newRow("the Republic's year") << QDate(2026, 1, 20) << int(DateStyle::Roc)
                                             << QStringLiteral("中華民國 115 年 1 月 20 日");
        QTest::newRow("the Republic's first year") << QDate(1912, 12, 31) << int(DateStyle::Roc)
                                                   << QStringLiteral("中華民國 1 年 12 月 31 日");
        QTest::newRow("the Western year")
            << QDate(2026, 7, 1) << int(DateStyle::Western) << QStringLiteral("2026 年 7 月 1 日");
    }
    void dateText()
    {
        QFETCH(QDate, date);
        QFETCH(int, style);
        QFETCH(QString, text);
        QCOMPARE(DateText(date, DateStyle(style)), text);
    }
};

// Supplies main with the application object that fonts and painting need. The moc file is included
// below because a class with Q_OBJECT is defined in this source file rather than in a header.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
