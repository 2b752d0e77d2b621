// SPDX-License-Identifier: MIT
// A private PostgreSQL cluster for one test: school/pgcluster makes it in a temporary folder,
// reached only through a Unix socket there, and stops it when the test's process ends however
// it ends; school/school-migrate brings its database "school" to the schema. Logins connect
// through Qt's QPSQL driver with their own passwords.
#pragma once

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <map>

class SchoolCluster
{
public:
    // The folder holding pgcluster, school-migrate, migrations/ and demo.sql.
    explicit SchoolCluster(QString schoolDir) : m_schoolDir(std::move(schoolDir))
    {
        m_dir.setAutoRemove(true);
    }
    ~SchoolCluster()
    {
        for (const QString &name : m_connections)
            QSqlDatabase::removeDatabase(name);
        if (m_started)
            Run(m_schoolDir + QStringLiteral("/pgcluster"), {QStringLiteral("stop"), m_dir.path()});
    }
    SchoolCluster(const SchoolCluster &) = delete;
    SchoolCluster &operator=(const SchoolCluster &) = delete;

    // Makes and starts the cluster and the empty database; false with error() on failure.
    // fast turns the server's fsync off, for tests; a benchmark keeps it.
    bool start(bool fast = true)
    {
        if (!m_dir.isValid())
            return fail(QStringLiteral("no temporary folder: ") + m_dir.errorString());
        const QString tool = m_schoolDir + QStringLiteral("/pgcluster");
        if (!Run(tool, {QStringLiteral("init"), m_dir.path()}, &m_error))
            return false;
        QStringList arguments = {QStringLiteral("start"), m_dir.path(), QStringLiteral("--watch"),
                                 QString::number(QCoreApplication::applicationPid())};
        if (fast)
            arguments << QStringLiteral("--fast");
        if (!Run(tool, arguments, &m_error))
            return false;
        m_started = true;
        QFile password(m_dir.path() + QStringLiteral("/superuser.password"));
        if (!password.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("no superuser password: ") + password.errorString());
        m_superPassword = QString::fromUtf8(password.readAll()).trimmed();
        return psql({QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-c"),
                     QStringLiteral("CREATE DATABASE school")});
    }

    // Stops the server (fast: every session is ended) and starts it again.
    bool restart()
    {
        const QString tool = m_schoolDir + QStringLiteral("/pgcluster");
        return Run(tool, {QStringLiteral("stop"), m_dir.path()}, &m_error) &&
               Run(tool,
                   {QStringLiteral("start"), m_dir.path(), QStringLiteral("--fast"),
                    QStringLiteral("--watch"), QString::number(QCoreApplication::applicationPid())},
                   &m_error);
    }

    // The server stopped (every session ended), and started again.
    bool stop()
    {
        return Run(m_schoolDir + QStringLiteral("/pgcluster"),
                   {QStringLiteral("stop"), m_dir.path()}, &m_error);
    }
    bool resume()
    {
        return Run(m_schoolDir + QStringLiteral("/pgcluster"),
                   {QStringLiteral("start"), m_dir.path(), QStringLiteral("--fast"),
                    QStringLiteral("--watch"), QString::number(QCoreApplication::applicationPid())},
                   &m_error);
    }

    // school-migrate on the database; its status and what it printed.
    int migrate(QString *output = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(m_schoolDir + QStringLiteral("/school-migrate"), {});
        p.waitForFinished(120000);
        if (output)
            *output = QString::fromUtf8(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // psql as the superuser on the database school (or as given by arguments).
    bool psql(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("psql"),
                QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                            QStringLiteral("ON_ERROR_STOP=1")} +
                    arguments);
        if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0)
            return fail(QStringLiteral("psql %1: %2")
                            .arg(arguments.join(QLatin1Char(' ')), QString::fromUtf8(p.readAll())));
        return true;
    }

    // Loads demo.sql and gives each of its logins a fresh random password.
    bool loadDemo(const QStringList &logins)
    {
        return psql({QStringLiteral("-f"), m_schoolDir + QStringLiteral("/demo.sql")}) &&
               setPasswords(logins);
    }

    // Gives each login a fresh random password, for connect(login).
    bool setPasswords(const QStringList &logins)
    {
        QSqlDatabase super = connect(QStringLiteral("postgres"), m_superPassword);
        if (!super.isOpen())
            return fail(super.lastError().text());
        for (const QString &login : logins) {
            QString password;
            for (int i = 0; i < 20; ++i)
                password += QLatin1Char(
                    "abcdefghijkmnpqrstuvwxyz23456789"[QRandomGenerator::global()->bounded(32)]);
            QSqlQuery q(super);
            // Both are ours and plain letters; a role's password takes no bound parameter.
            if (!q.exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(login, password)))
                return fail(q.lastError().text());
            m_passwords[login] = password;
        }
        return true;
    }

    // A new connection as login (its password from loadDemo, or the superuser's).
    QSqlDatabase connect(const QString &login) { return connect(login, password(login)); }
    QSqlDatabase connect(const QString &login, const QString &password)
    {
        const QString name = QStringLiteral("school-%1-%2").arg(login).arg(m_connections.size());
        m_connections << name;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(socketFolder());
        db.setPort(5432);
        db.setDatabaseName(QStringLiteral("school"));
        db.setUserName(login);
        db.setPassword(password);
        db.open();
        return db;
    }

    QString password(const QString &login) const
    {
        if (login == QLatin1String("postgres"))
            return m_superPassword;
        const auto it = m_passwords.find(login);
        return it == m_passwords.end() ? QString() : it->second;
    }
    QString socketFolder() const { return m_dir.path() + QStringLiteral("/pg/run"); }
    QString folder() const { return m_dir.path(); }
    QString error() const { return m_error; }

private:
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PGHOST"), socketFolder());
        env.insert(QStringLiteral("PGPORT"), QStringLiteral("5432"));
        env.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
        env.insert(QStringLiteral("PGDATABASE"), QStringLiteral("school"));
        env.insert(QStringLiteral("PGPASSWORD"), m_superPassword);
        return env;
    }
    static bool Run(const QString &program, const QStringList &arguments, QString *error = nullptr)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, arguments);
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit &&
                        p.exitCode() == 0;
        if (!ok && error)
            *error = QStringLiteral("%1 %2: %3 %4")
                         .arg(program, arguments.join(QLatin1Char(' ')), p.errorString(),
                              QString::fromUtf8(p.readAll()));
        return ok;
    }
    bool fail(const QString &error)
    {
        m_error = error;
        return false;
    }

    QString m_schoolDir;
    QTemporaryDir m_dir;
    bool m_started = false;
    QString m_superPassword;
    std::map<QString, QString> m_passwords;
    QStringList m_connections;
    QString m_error;
};
