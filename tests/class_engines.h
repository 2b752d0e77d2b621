// SPDX-License-Identifier: MIT
// One class built on either engine a class store has: a class file in the test's temporary
// folder ("file"), or a section of the school's database on a private PostgreSQL cluster
// ("school", tests/school_cluster.h), the cluster started once for the whole test program.
// A section's grading scheme is the school's items, each weighed under the semester, so the
// class is one such scheme of one subject, made the same on both: the same items and weights,
// students, marks as typed, comments, school and 導師. Its section is taught by teacher1, its
// class led by homeroom301 (the trial school's logins); each class is made in a school of its
// own, so seats and numbers of two classes never meet. Nothing is written outside the
// fixture's folder: the section's journal and the window's settings go there too.
#pragma once

#include "classbook/classfile.h"
#include "classbook/messages.h"
#include "classbook/scheme/marks.h"
#include "school/sectionstore.h"
#include "tests/school_cluster.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <utility>
#include <vector>

struct ClassPlan
{
    struct Row
    {
        QString number, name;
        QStringList marks; // one an item, as typed; empty: none
        QString comment;
    };
    QString name = QStringLiteral("301");
    QString subject = QStringLiteral("國文");
    std::vector<std::pair<QString, QString>> items; // name and weight under the semester
    std::vector<Row> students;                      // seats 1, 2, … in this order
};

class ClassEngines
{
public:
    static constexpr const char *School = "示範國民中學";
    static constexpr const char *Homeroom = "陳導師";

    // The engine column of a test's table, and a row for each engine.
    static void AddColumn() { QTest::addColumn<QString>("engine"); }
    static void AddRows()
    {
        AddColumn();
        QTest::newRow("file") << QStringLiteral("file");
        QTest::newRow("school") << QStringLiteral("school");
    }
    static bool IsSchool(const QString &engine) { return engine == QLatin1String("school"); }

    // In initTestCase: the folders, then the cluster with the trial school's logins. Without
    // PostgreSQL 15 only the file engine is there (available() says so); false with *error
    // when it is there and fails.
    bool start(QString *error)
    {
        if (!m_dir.isValid())
            return Fail(error, QStringLiteral("no temporary folder"));
        qputenv("XDG_DATA_HOME", m_dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("config")).toUtf8());
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/initdb")))
            return true;
        m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
        if (!m_cluster->start() || m_cluster->migrate() != 0 ||
            !m_cluster->loadDemo({QStringLiteral("teacher1"), QStringLiteral("teacher2"),
                                  QStringLiteral("homeroom301")}))
            return Fail(error, m_cluster->error());
        m_super = m_cluster->connect(QStringLiteral("postgres"));
        return m_super.isOpen() || Fail(error, m_super.lastError().text());
    }
    // Before the cluster goes: the superuser's connection first.
    void stop()
    {
        m_super = QSqlDatabase();
        m_cluster.reset();
    }

    bool available(const QString &engine) const { return !IsSchool(engine) || m_cluster; }

    // The class on the engine, opened for login (teacher1 when empty) on the school's server;
    // null with a warning on failure.
    std::unique_ptr<classbook::ClassStore> make(const QString &engine, const ClassPlan &plan,
                                                const QString &login = {})
    {
        m_engine = engine;
        return IsSchool(engine) ? MakeSection(plan, login) : MakeFile(plan);
    }

    // The class made last, opened again: a second look at what the first store kept. A class
    // file takes one writer: the first store must be gone, or access Read.
    std::unique_ptr<classbook::ClassStore>
    again(const QString &login = {},
          classbook::ClassFile::Access access = classbook::ClassFile::Access::Write)
    {
        if (IsSchool(m_engine))
            return section(m_section, login);
        QString error;
        std::unique_ptr<classbook::ClassFile> file =
            classbook::ClassFile::Open(m_path, &error, access);
        if (!file)
            qWarning("%s", qPrintable(error));
        return file;
    }

    // A section opened over login's own connection.
    std::unique_ptr<school::SectionStore> section(qint64 id, const QString &login = {})
    {
        const QString user = login.isEmpty() ? QStringLiteral("teacher1") : login;
        auto server = std::make_unique<school::Server>();
        const school::Result opened =
            server->open({m_cluster->socketFolder(), 5432, QStringLiteral("school"), user,
                          m_cluster->password(user)});
        if (!opened) {
            qWarning("%s", qPrintable(opened.message));
            return nullptr;
        }
        QString error;
        std::unique_ptr<school::SectionStore> store =
            school::SectionStore::Open(std::move(server), id, &error);
        if (!store)
            qWarning("%s", qPrintable(error));
        return store;
    }

    QString path() const { return m_path; }        // the class file made last
    qint64 sectionId() const { return m_section; } // the section made last
    SchoolCluster &cluster() const { return *m_cluster; }
    // The superuser's connection: what the server holds, seen past every policy.
    QSqlDatabase &super() { return m_super; }
    QString folder() const { return m_dir.path(); }

    // The scheme a section of these items is read as (SectionStore reads the school's items
    // so), with the item ids the file is made with.
    static classbook::scheme::Scheme FlatScheme(const ClassPlan &plan)
    {
        classbook::scheme::Scheme scheme;
        scheme.name = plan.name;
        scheme.root.id = QStringLiteral("root");
        scheme.root.name = classbook::translate("school", "Semester");
        scheme.root.category = true;
        for (size_t i = 0; i < plan.items.size(); ++i) {
            classbook::scheme::Node item;
            item.id = QStringLiteral("i%1").arg(i + 1);
            item.name = plan.items[i].first;
            item.weight = plan.items[i].second;
            scheme.root.children.push_back(std::move(item));
        }
        return scheme;
    }

private:
    static bool Fail(QString *error, const QString &message)
    {
        if (error)
            *error = message;
        return false;
    }

    std::unique_ptr<classbook::ClassStore> MakeFile(const ClassPlan &plan)
    {
        using namespace classbook;
        m_path = m_dir.filePath(QStringLiteral("class%1.tallyfen").arg(++m_made));
        const scheme::Scheme scheme = FlatScheme(plan);
        // A section's class reads as its class and subject, its term as 1 or 2.
        const ClassInfo info{plan.name + QLatin1Char(' ') + plan.subject, QStringLiteral("115"),
                             QStringLiteral("1"), SheetKind::Scheme};
        QString error;
        std::unique_ptr<ClassFile> file =
            ClassFile::Create(m_path, info, {}, &error, &scheme, plan.subject);
        Batch batch;
        batch.school = SchoolDetails{QString::fromUtf8(School), QString::fromUtf8(Homeroom)};
        for (size_t i = 0; i < plan.students.size(); ++i) {
            const ClassPlan::Row &row = plan.students[i];
            Student s;
            s.seat = int(i) + 1;
            s.number = row.number;
            s.name = row.name;
            s.comment = row.comment;
            for (qsizetype m = 0; m < row.marks.size(); ++m)
                if (!row.marks[m].isEmpty())
                    s.marks[1][scheme.root.children[size_t(m)].id] = row.marks[m];
            batch.inserts.push_back(std::move(s));
        }
        if (!file || !file->apply(batch, nullptr, &error)) {
            qWarning("%s", qPrintable(error));
            return nullptr;
        }
        return file;
    }

    std::unique_ptr<classbook::ClassStore> MakeSection(const ClassPlan &plan, const QString &login)
    {
        if (!m_cluster)
            return nullptr;
        QSqlQuery q(m_super);
        QString failed;
        // One statement with its parameters, bound; the first column of its row.
        const auto row = [&](const QString &sql, const QVariantList &values) -> qint64 {
            if (!failed.isEmpty())
                return 0;
            q.prepare(sql);
            for (qsizetype i = 0; i < values.size(); ++i)
                q.bindValue(int(i), values[i]);
            if (!q.exec()) {
                failed = sql + QStringLiteral(": ") + q.lastError().text();
                return 0;
            }
            return q.next() ? q.value(0).toLongLong() : 0;
        };
        m_super.transaction();
        const qint64 schoolId = row(QStringLiteral("INSERT INTO school.school (name) VALUES (?) "
                                                   "RETURNING id"),
                                    {QString::fromUtf8(School)});
        const qint64 term = row(QStringLiteral("INSERT INTO school.term (school_id, year, half) "
                                               "VALUES (?, 115, '上') RETURNING id"),
                                {schoolId});
        const qint64 classId = row(QStringLiteral("INSERT INTO school.class (term_id, name, "
                                                  "homeroom) VALUES (?, ?, 'homeroom301') "
                                                  "RETURNING id"),
                                   {term, plan.name});
        const qint64 subject = row(QStringLiteral("INSERT INTO school.subject (school_id, name) "
                                                  "VALUES (?, ?) RETURNING id"),
                                   {schoolId, plan.subject});
        m_section = row(QStringLiteral("INSERT INTO school.section (class_id, subject_id, "
                                       "teacher) VALUES (?, ?, 'teacher1') RETURNING id"),
                        {classId, subject});
        const qint64 schemeId = row(QStringLiteral("INSERT INTO school.scheme (section_id, name) "
                                                   "VALUES (?, ?) RETURNING id"),
                                    {m_section, plan.name});
        std::vector<qint64> items;
        for (size_t i = 0; i < plan.items.size(); ++i)
            items.push_back(row(QStringLiteral("INSERT INTO school.item (scheme_id, name, weight, "
                                               "position) VALUES (?, ?, ?::numeric, ?) "
                                               "RETURNING id"),
                                {schemeId, plan.items[i].first, plan.items[i].second, int(i) + 1}));
        for (size_t i = 0; i < plan.students.size(); ++i) {
            const ClassPlan::Row &r = plan.students[i];
            const qint64 student = row(QStringLiteral("INSERT INTO school.student (school_id, "
                                                      "number, name) VALUES (?, ?, ?) "
                                                      "RETURNING id"),
                                       {schoolId, r.number, r.name});
            row(QStringLiteral("INSERT INTO school.enrolment (class_id, student_id, seat) "
                               "VALUES (?, ?, ?)"),
                {classId, student, int(i) + 1});
            for (qsizetype m = 0; m < r.marks.size(); ++m) {
                if (r.marks[m].isEmpty())
                    continue;
                const classbook::scheme::Mark mark = classbook::scheme::ParseMark(r.marks[m]);
                const bool number = mark.kind == classbook::scheme::MarkKind::Score ||
                                    mark.kind == classbook::scheme::MarkKind::MakeUp;
                row(QStringLiteral("INSERT INTO school.score (item_id, student_id, text, mark) "
                                   "VALUES (?, ?, ?, ?::numeric)"),
                    {items[size_t(m)], student, r.marks[m],
                     number ? QVariant(mark.score.get_d()) : QVariant()});
            }
            if (!r.comment.isEmpty())
                row(QStringLiteral("INSERT INTO school.comment (class_id, student_id, text) "
                                   "VALUES (?, ?, ?)"),
                    {classId, student, r.comment});
        }
        if (!failed.isEmpty() || !m_super.commit()) {
            m_super.rollback();
            qWarning("%s", qPrintable(failed.isEmpty() ? m_super.lastError().text() : failed));
            return nullptr;
        }
        return section(m_section, login);
    }

    QTemporaryDir m_dir;
    std::unique_ptr<SchoolCluster> m_cluster;
    QSqlDatabase m_super;
    QString m_engine, m_path;
    qint64 m_section = 0;
    int m_made = 0;
};
