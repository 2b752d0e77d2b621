// SPDX-License-Identifier: MIT
// The school database under load, on a private cluster of its own (Unix socket, fsync on):
// 100 teachers, each over their own login and connection, type a key a second into their own
// 35-student section while 10 homeroom teachers read their whole class every second. Each key
// is one batch of school::Server::applyScores; its time is from the call to its commit
// returned. Afterwards every cell holds its last key and the history one row per key. Then the
// office exports a school of 3,010 students × 10 subjects (three items each): every score with
// its student, class, subject and item, read through the policies into memory. Last, an
// administrator imports a roster of 3,000 students in 100 classes of a new term, then the same
// roster again, then again with two seats swapped in every class.
//   bench_school [SECONDS]   the typing's length (default 60)

#include "classbook/table.h"
#include "school/schoolserver.h"
#include "tallyfen/schooladmin.h"
#include "tests/school_cluster.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Builds its database with kSetup, then runs its phases in a fixed order: threads type and read,
// main joins them and checks scores and history, and after that the export and the roster imports
// run with no typing beside them. Each thread opens its own school::Server and puts its results in
// a slot of its own, so the slots need no lock but may be read only after the joins. The checks
// use a separate connection as postgres. The sizes here are repeated as literals in kSetup, so
// both must change together.
constexpr int kClasses = 10, kSubjects = 10, kStudents = 35, kItems = 5;
// One teacher for each class and subject: kSetup gives the subject with id 3 in class L02 the
// teacher (2 - 1) * 10 + 3, which is t013.
constexpr int kTeachers = kClasses * kSubjects;
constexpr int kExportClasses = 86, kExportItems = 3;

// The load school: classes L01–L10 of 35 students, each with ten subjects taught by teachers
// t001–t100 and led by h01–h10; the export school: classes X01–X86 of 35 students and ten
// subjects of three items, every score filled. Scores start empty so the typing updates them.
const char *kSetup = R"SQL(
DO $$
BEGIN
    FOR i IN 1..100 LOOP
        EXECUTE format('CREATE ROLE %I LOGIN IN ROLE teacher', 't' || lpad(i::text, 3, '0'));
    END LOOP;
    FOR i IN 1..10 LOOP
        EXECUTE format('CREATE ROLE %I LOGIN IN ROLE "導師"', 'h' || lpad(i::text, 2, '0'));
    END LOOP;
    CREATE ROLE office LOGIN IN ROLE "教務處";
    CREATE ROLE registrar LOGIN IN ROLE admin;
END
$$;
INSERT INTO school.school (name) VALUES ('負載測試學校');
INSERT INTO school.person (login, school_id, display_name)
    SELECT rolname, 1, rolname FROM pg_roles WHERE rolname ~ '^(t[0-9]{3}|h[0-9]{2}|office|registrar)$';
INSERT INTO school.term (school_id, year, half) VALUES (1, 115, '上');
INSERT INTO school.subject (school_id, name) SELECT 1, '科目' || s FROM generate_series(1, 10) s;
INSERT INTO school.class (term_id, name, homeroom)
    SELECT 1, 'L' || lpad(c::text, 2, '0'), 'h' || lpad(c::text, 2, '0') FROM generate_series(1, 10) c;
INSERT INTO school.class (term_id, name) SELECT 1, 'X' || lpad(c::text, 2, '0') FROM generate_series(1, 86) c;
INSERT INTO school.section (class_id, subject_id, teacher)
    SELECT c.id, su.id, CASE WHEN c.name LIKE 'L%'
        THEN 't' || lpad(((substr(c.name, 2)::int - 1) * 10 + su.id)::text, 3, '0') END
    FROM school.class c, school.subject su;
INSERT INTO school.student (school_id, number, name)
    SELECT 1, c.name || '-' || s, '學生' || c.name || '-' || s
    FROM school.class c, generate_series(1, 35) s;
INSERT INTO school.enrolment (class_id, student_id, seat)
    SELECT c.id, st.id, split_part(st.number, '-', 2)::int
    FROM school.class c JOIN school.student st ON split_part(st.number, '-', 1) = c.name;
INSERT INTO school.scheme (section_id, name) SELECT id, '評量' FROM school.section;
INSERT INTO school.item (scheme_id, name, position)
    SELECT sc.id, '項目' || n, n FROM school.scheme sc JOIN school.section se ON se.id = sc.section_id
    JOIN school.class c ON c.id = se.class_id, generate_series(1, 5) n
    WHERE n <= CASE WHEN c.name LIKE 'L%' THEN 5 ELSE 3 END;
INSERT INTO school.score (item_id, student_id, text, mark)
    SELECT i.id, e.student_id, CASE WHEN c.name LIKE 'X%' THEN (60 + e.seat)::text ELSE '' END,
           CASE WHEN c.name LIKE 'X%' THEN 60 + e.seat END
    FROM school.item i JOIN school.scheme sc ON sc.id = i.scheme_id
    JOIN school.section se ON se.id = sc.section_id JOIN school.class c ON c.id = se.class_id
    JOIN school.enrolment e ON e.class_id = c.id;
ANALYZE;
)SQL";

// Picks the sample nearest to rank p * (n - 1), without interpolating. Of 3 samples p = 0.5 takes
// index 1, of 4 index 2, and p = 1 takes the largest. The vector comes by value because it is
// sorted here.
double Percentile(std::vector<double> v, double p)
{
    // size() - 1 would wrap round on an empty vector, which is what remains when no thread could
    // connect.
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

// The socket folder stands in the place of a host name. The port still matters, because PostgreSQL
// makes it part of the socket file's name.
school::Login LoginOf(const SchoolCluster &cluster, const QString &user)
{
    return {cluster.socketFolder(), 5432, QStringLiteral("school"), user, cluster.password(user)};
}

// What one teacher's thread leaves for main. Only that thread writes it while the typing runs.
struct TeacherRun
{
    // One time for each key sent, refused ones included, so its size is also the number of keys.
    std::vector<double> ms;
    int refused = 0;
    QString firstRefusal;
    // The last text typed into each cell: (item, student) -> text.
    std::map<std::pair<qint64, qint64>, QString> last;
};

} // namespace

// Returns 1 when the setup or a connection fails, a key or an import is refused, a cell has lost
// its text or the history count is off. The time goals are only printed as met or not and leave
// the exit code alone.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for a text that is no number, so such an argument, like 0 or a negative one,
    // means one second.
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    SchoolCluster cluster(QStringLiteral(SCHOOL_DIR));
    if (!cluster.start(false) || cluster.migrate() != 0) {
        fprintf(stderr, "bench_school: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    // These names must match the roles kSetup creates, down to the zero padding: t007 has three
    // digits, h07 two.
    QStringList logins{QStringLiteral("office"), QStringLiteral("registrar")};
    for (int i = 1; i <= kTeachers; ++i)
        logins << QStringLiteral("t%1").arg(i, 3, 10, QLatin1Char('0'));
    for (int i = 1; i <= kClasses; ++i)
        logins << QStringLiteral("h%1").arg(i, 2, 10, QLatin1Char('0'));
    // kSetup goes first because it creates the roles that the passwords are then set for.
    if (!cluster.psql({QStringLiteral("-c"), QString::fromUtf8(kSetup)}) ||
        !cluster.setPasswords(logins)) {
        fprintf(stderr, "bench_school: %s\n", qPrintable(cluster.error()));
        return 1;
    }
    QSqlDatabase super = cluster.connect(QStringLiteral("postgres"));
    const auto count = [&super](const QString &sql) {
        QSqlQuery q(super);
        q.exec(sql);
        q.next();
        return q.value(0).toLongLong();
    };
    // Taken before the first key, so that the difference afterwards counts only the updates made
    // by the typing.
    const qint64 historyBefore = count(QStringLiteral(
        "SELECT count(*) FROM school.history WHERE tab = 'score' AND op = 'UPDATE'"));

    // Everyone connects first; the typing starts together, each teacher at an offset of their
    // own within the second.
    std::vector<TeacherRun> runs(kTeachers);
    // One inner list for each homeroom thread. The outer vector has its full size from the start,
    // so no thread's slot moves while another is writing.
    std::vector<std::vector<double>> reads(kClasses);
    std::atomic<int> ready{0}, failedToConnect{0};
    // Lets one thread at a time open its connection; the queries and the typing run without it.
    std::mutex setupMutex;
    // Five seconds for everyone to connect and load their cells. A thread that is late finds its
    // first times already past, does not sleep for them and sends those keys one after another
    // until it has caught up.
    const auto start = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<std::thread> threads;
    for (int t = 0; t < kTeachers; ++t)
        threads.emplace_back([&, t] {
            const QString login = QStringLiteral("t%1").arg(t + 1, 3, 10, QLatin1Char('0'));
            // Created and opened inside the thread, because Qt allows a database connection to be
            // used only in the thread that made it.
            school::Server server;
            std::vector<std::pair<qint64, qint64>> cells; // item, student
            std::map<std::pair<qint64, qint64>, qint64> version;
            {
                std::lock_guard<std::mutex> lock(setupMutex);
                // A teacher without a connection leaves an empty run, and the failure shows in the
                // count that main reports.
                if (!server.open(LoginOf(cluster, login))) {
                    ++failedToConnect;
                    return;
                }
            }
            QSqlQuery q(server.database());
            // There is no filter on the teacher: what the database lets this login read decides
            // which cells are typed into. The order walks through the students of one item before
            // the next item.
            q.exec(QStringLiteral("SELECT item_id, student_id, version FROM school.score "
                                  "ORDER BY item_id, student_id"));
            while (q.next()) {
                const std::pair<qint64, qint64> cell{q.value(0).toLongLong(),
                                                     q.value(1).toLongLong()};
                cells.push_back(cell);
                version[cell] = q.value(2).toLongLong();
            }
            ++ready;
            TeacherRun &run = runs[size_t(t)];
            // Steps of 10 ms: the first teacher types at 0 ms, the last at 990 ms, which spreads
            // 100 keys evenly over the second.
            const auto offset = std::chrono::milliseconds(t * 1000 / kTeachers);
            // Without the check for cells, the modulo below would divide by zero for a login that
            // sees no scores.
            for (int k = 0; k < seconds && !cells.empty(); ++k) {
                // The times are counted from the common start and not from the previous key, so a
                // slow write does not push the later keys back.
                std::this_thread::sleep_until(start + offset + std::chrono::seconds(k));
                const auto cell = cells[size_t(k) % cells.size()];
                // Whole marks from 60 to 100. A section of 35 students and 5 items has 175 cells,
                // so a cell comes round again after 175 keys; 175 % 41 is 11, so its text is then
                // a different one.
                const QString text = QString::number(60 + (k + t) % 41);
                std::vector<qint64> versions;
                QElapsedTimer timer;
                timer.start();
                // The change carries the version this thread last read or was given for the cell,
                // followed by the text and the same mark as a number.
                const school::Result result = server.applyScores(
                    {{cell.first, cell.second, version[cell], text, text.toDouble()}}, &versions);
                // Noted before the result is looked at, so a refused key counts in the timings as
                // well.
                run.ms.push_back(double(timer.nsecsElapsed()) / 1e6);
                if (result) {
                    // The next write to this cell has to start from the new version. After a
                    // refusal both maps keep their values, so the later check still expects the
                    // last accepted text.
                    version[cell] = versions[0];
                    run.last[cell] = text;
                } else if (run.refused++ == 0) {
                    // The counter is raised in the condition, so only the first refusal's message
                    // is kept.
                    run.firstRefusal = result.message;
                }
            }
        });
    for (int h = 0; h < kClasses; ++h)
        threads.emplace_back([&, h] {
            const QString login = QStringLiteral("h%1").arg(h + 1, 2, 10, QLatin1Char('0'));
            school::Server server;
            {
                std::lock_guard<std::mutex> lock(setupMutex);
                if (!server.open(LoginOf(cluster, login))) {
                    ++failedToConnect;
                    return;
                }
            }
            ++ready;
            for (int k = 0; k < seconds; ++k) {
                // The ten readers are set 100 ms apart and so spread over the second, like the
                // teachers.
                std::this_thread::sleep_until(start + std::chrono::milliseconds(h * 100) +
                                              std::chrono::seconds(k));
                QElapsedTimer timer;
                timer.start();
                QSqlQuery q(server.database());
                q.exec(QStringLiteral(
                    "SELECT st.name, su.name, i.name, s.text FROM school.score s JOIN school.item "
                    "i ON i.id = s.item_id JOIN school.scheme sc ON sc.id = i.scheme_id JOIN "
                    "school.section se ON se.id = sc.section_id JOIN school.subject su ON su.id "
                    "= se.subject_id JOIN school.student st ON st.id = s.student_id"));
                int rows = 0;
                // Goes through to the last row before the clock is read, so the time covers
                // handing over the rows and not just running the query.
                while (q.next())
                    ++rows;
                reads[size_t(h)].push_back(double(timer.nsecsElapsed()) / 1e6);
            }
        });
    for (std::thread &thread : threads)
        thread.join();

    std::vector<double> all, allReads;
    int keys = 0, refused = 0;
    QString firstRefusal;
    for (const TeacherRun &run : runs) {
        all.insert(all.end(), run.ms.begin(), run.ms.end());
        keys += int(run.ms.size());
        refused += run.refused;
        // Keeps the message of the first teacher in order of number who has one, which need not be
        // the earliest refusal in time.
        if (firstRefusal.isEmpty())
            firstRefusal = run.firstRefusal;
    }
    for (const auto &r : reads)
        allReads.insert(allReads.end(), r.begin(), r.end());

    // Nothing lost: every cell holds the last key typed into it, and the history one row a key.
    int lost = 0;
    for (const TeacherRun &run : runs)
        for (const auto &[cell, text] : run.last) {
            QSqlQuery q(super);
            q.prepare(QStringLiteral("SELECT text FROM school.score WHERE item_id = ? AND "
                                     "student_id = ?"));
            q.addBindValue(cell.first);
            q.addBindValue(cell.second);
            // A failed query, a missing row and a different text all count as lost.
            if (!q.exec() || !q.next() || q.value(0).toString() != text)
                ++lost;
        }
    const qint64 history =
        count(QStringLiteral("SELECT count(*) FROM school.history WHERE tab = 'score' AND op "
                             "= 'UPDATE'")) -
        historyBefore;

    // The office's export of the X classes.
    std::vector<double> exports;
    qint64 exported = 0;
    {
        // The braces end this connection before the administrator's is opened.
        school::Server office;
        if (!office.open(LoginOf(cluster, QStringLiteral("office")))) {
            fprintf(stderr, "bench_school: the office cannot connect\n");
            return 1;
        }
        for (int r = 0; r < 3; ++r) {
            QElapsedTimer timer;
            timer.start();
            QSqlQuery q(office.database());
            // Has to be set before exec. It tells the driver that the rows are read once from
            // front to back, so it need not keep them for going back.
            q.setForwardOnly(true);
            // The X classes alone give 86 * 35 students * 10 subjects * 3 items = 90,300 rows. The
            // enrolment is joined on both class and student, so the seat is the one held in that
            // class.
            q.exec(QStringLiteral(
                "SELECT c.name, e.seat, st.number, st.name, su.name, i.name, s.text, s.mark FROM "
                "school.score s JOIN school.item i ON i.id = s.item_id JOIN school.scheme sc ON "
                "sc.id = i.scheme_id JOIN school.section se ON se.id = sc.section_id JOIN "
                "school.class c ON c.id = se.class_id JOIN school.subject su ON su.id = "
                "se.subject_id JOIN school.student st ON st.id = s.student_id JOIN "
                "school.enrolment e ON e.class_id = c.id AND e.student_id = st.id WHERE c.name "
                "LIKE 'X%' ORDER BY c.name, e.seat, su.name, i.position"));
            QStringList lines;
            while (q.next()) {
                QStringList fields;
                // Eight is the number of columns selected above; the two must change together.
                for (int f = 0; f < 8; ++f)
                    fields << q.value(f).toString();
                lines << fields.join(QLatin1Char(','));
            }
            exported = lines.size();
            // Turning the values into text and joining them into lines is part of the time, but no
            // file is written.
            exports.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
    }

    // The roster: classes R001–R100 of 30 students; the third import swaps seats 1 and 2.
    std::vector<double> imports;
    QString importRefused;
    {
        school::Server admin;
        if (!admin.open(LoginOf(cluster, QStringLiteral("registrar")))) {
            fprintf(stderr, "bench_school: the administrator cannot connect\n");
            return 1;
        }
        for (int round = 0; round < 3; ++round) {
            // Built anew for each round and before the timer starts, so only the import itself is
            // timed.
            classbook::Table roster;
            roster.rows.push_back({classbook::Cell::MakeText(QStringLiteral("班級")),
                                   classbook::Cell::MakeText(QStringLiteral("座號")),
                                   classbook::Cell::MakeText(QStringLiteral("學號")),
                                   classbook::Cell::MakeText(QStringLiteral("姓名"))});
            // In the last round 3 - seat turns seat 1 into 2 and 2 into 1, while seats from 3 on
            // stay. The student number is still made from the unswapped seat, so the same student
            // R1-1 moves to seat 2.
            for (int c = 1; c <= 100; ++c)
                for (int seat = 1; seat <= 30; ++seat)
                    roster.rows.push_back(
                        {classbook::Cell::MakeText(
                             QStringLiteral("R%1").arg(c, 3, 10, QLatin1Char('0'))),
                         classbook::Cell::MakeText(
                             QString::number(round == 2 && seat <= 2 ? 3 - seat : seat)),
                         classbook::Cell::MakeText(QStringLiteral("R%1-%2").arg(c).arg(seat)),
                         classbook::Cell::MakeText(QStringLiteral("學生%1").arg(seat))});
            QElapsedTimer timer;
            timer.start();
            QString done;
            // The year 120 differs from the 115 of kSetup, so the roster goes into a term of its
            // own and not among the load and export classes.
            const school::Result result = tallyfen::schooladmin::ImportRoster(
                admin, roster, QStringLiteral("roster"), QStringLiteral("120"),
                QStringLiteral("上"), &done);
            // Added even when the import is refused: the report below reads three entries by
            // index.
            imports.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (!result && importRefused.isEmpty())
                importRefused = result.message;
        }
    }

    const double p99 = Percentile(all, 0.99);
    // The middle one of the three runs, so a single slow or fast run does not set the figure.
    const double exportMs = Percentile(exports, 0.5);
    printf("School database, %d s: %d teachers typing, %d homeroom teachers reading\n", seconds,
           kTeachers, kClasses);
    printf("  connections refused: %d\n", int(failedToConnect));
    printf("  keys %d, refused %d%s%s\n", keys, refused, firstRefusal.isEmpty() ? "" : ": ",
           qPrintable(firstRefusal));
    printf("  key to commit: median %.2f ms, 99th percentile %.2f ms, slowest %.2f ms (goal "
           "p99 <= 50 ms: %s)\n",
           Percentile(all, 0.5), p99, Percentile(all, 1), p99 <= 50 ? "met" : "NOT met");
    printf("  homeroom class read (%d scores): median %.2f ms, 99th percentile %.2f ms\n",
           kSubjects * kItems * kStudents, Percentile(allReads, 0.5), Percentile(allReads, 0.99));
    // Refused keys are taken off here, since they should leave no history row.
    printf("  cells not holding their last key: %d; history rows %lld for %d keys (%s)\n", lost,
           history, keys - refused,
           lost == 0 && history == keys - refused ? "complete" : "NOT complete");
    printf("  export of %d students x %d subjects (%lld scores): median of 3 %.0f ms (goal <= "
           "5000 ms: %s)\n",
           kExportClasses * kStudents, kSubjects, exported, exportMs,
           exportMs <= 5000 ? "met" : "NOT met");
    printf("  roster import of 3000 students in 100 classes: first %.0f ms, again %.0f ms, "
           "with two seats swapped in each class %.0f ms%s%s\n",
           imports[0], imports[1], imports[2],
           importRefused.isEmpty() ? "" : "; refused: ", qPrintable(importRefused));
    super = QSqlDatabase();
    // refused must be 0 as well, so comparing the history with keys asks the same as the report's
    // keys - refused.
    return importRefused.isEmpty() && failedToConnect == 0 && refused == 0 && lost == 0 &&
                   history == keys
               ? 0
               : 1;
}
