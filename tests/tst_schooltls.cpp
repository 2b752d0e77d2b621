// SPDX-License-Identifier: MIT
// The class book's connection to a school server off this machine, on a private cluster of the
// test's own that also listens on 127.0.0.1 with TLS: its authorities and certificates are made
// with openssl in the test's folder, and the client is pointed at them through PGSSLROOTCERT or
// a HOME of the test's own, never the real one. Only a certificate from a trusted authority,
// made out to the host's name, is taken; a server without TLS is refused, never spoken to in
// plain text; a Unix socket connects as before.

#include "classbook/messages.h"
#include "school/schoolserver.h"
#include "school_cluster.h"

#include <QDir>
#include <QStandardPaths>
#include <QtTest>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A TCP port on 127.0.0.1 that nothing listens on now.
int FreePort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (s >= 0 && ::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        ::close(s);
    return port;
}

} // namespace

class TestSchoolTls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void connects_data();
    void connects();

private:
    bool openssl(const QStringList &arguments);
    bool makeAuthority(const QString &name);
    bool makeCertificate(const QString &name, const QString &host, const QString &authority);
    bool serve(const QString &certificate);
    QVariant superValue(const QString &sql);

    std::unique_ptr<SchoolCluster> m_cluster;
    QString m_pki, m_data;
    int m_port = 0;
    std::unique_ptr<QTemporaryDir> m_home;
    QByteArray m_realHome;
};

bool TestSchoolTls::openssl(const QStringList &arguments)
{
    QProcess p;
    p.setWorkingDirectory(m_pki);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), arguments);
    if (p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    qWarning().noquote() << "openssl" << arguments.join(QLatin1Char(' '))
                         << QString::fromUtf8(p.readAll());
    return false;
}

bool TestSchoolTls::makeAuthority(const QString &name)
{
    return openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                    QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                    QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                    QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                    QStringLiteral("-out"), name + QStringLiteral(".crt"), QStringLiteral("-days"),
                    QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                    QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                    QStringLiteral("-addext"),
                    QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

// A server certificate for host, signed by authority, with its key beside it.
bool TestSchoolTls::makeCertificate(const QString &name, const QString &host,
                                    const QString &authority)
{
    QFile extensions(m_pki + QLatin1Char('/') + name + QStringLiteral(".ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write(QStringLiteral("subjectAltName=DNS:%1\nbasicConstraints=CA:FALSE\n"
                                        "extendedKeyUsage=serverAuth\n")
                             .arg(host)
                             .toUtf8()) < 0)
        return false;
    extensions.close();
    return openssl({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                    name + QStringLiteral(".key"), QStringLiteral("-out"),
                    name + QStringLiteral(".csr"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=") + host}) &&
           openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    name + QStringLiteral(".csr"), QStringLiteral("-CA"),
                    authority + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
                    authority + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                    name + QStringLiteral(".ext"), QStringLiteral("-out"),
                    name + QStringLiteral(".crt")});
}

// A value from a new superuser session over the Unix socket.
QVariant TestSchoolTls::superValue(const QString &sql)
{
    QVariant value;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("super"));
        db.setHostName(m_cluster->socketFolder());
        db.setPort(m_port);
        db.setDatabaseName(QStringLiteral("school"));
        db.setUserName(QStringLiteral("postgres"));
        db.setPassword(m_cluster->password(QStringLiteral("postgres")));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(sql) && q.next())
                value = q.value(0);
            else
                qWarning().noquote() << sql << q.lastError().text();
        } else {
            qWarning().noquote() << db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("super"));
    return value;
}

// The server takes up the certificate named (its .crt and .key in the data folder), or TLS off
// for none; true once a new session sees it so.
bool TestSchoolTls::serve(const QString &certificate)
{
    const QString on = certificate.isEmpty() ? QStringLiteral("off") : QStringLiteral("on");
    QStringList settings = {QStringLiteral("ALTER SYSTEM SET ssl = ") + on};
    if (!certificate.isEmpty())
        settings << QStringLiteral("ALTER SYSTEM SET ssl_cert_file = '%1.crt'").arg(certificate)
                 << QStringLiteral("ALTER SYSTEM SET ssl_key_file = '%1.key'").arg(certificate);
    for (const QString &sql : settings)
        if (!m_cluster->psql(
                {QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-c"), sql}))
            return false;
    superValue(QStringLiteral("SELECT pg_reload_conf()"));
    const QString expected =
        on + QLatin1Char(' ') +
        (certificate.isEmpty() ? QStringLiteral("%") : certificate + QStringLiteral(".crt"));
    for (int i = 0; i < 100; ++i) {
        if (superValue(QStringLiteral("SELECT current_setting('ssl') || ' ' || "
                                      "current_setting('ssl_cert_file') LIKE '%1'")
                           .arg(expected))
                .toBool())
            return true;
        QTest::qWait(100);
    }
    return false;
}

void TestSchoolTls::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        // Skipped on a developer's machine only; CI (TALLYFEN_CI) installs it, so it fails.
        if (qEnvironmentVariableIsSet("TALLYFEN_CI"))
            QFAIL("openssl is not installed (Debian: openssl)");
        QSKIP("openssl is not installed (Debian: openssl)");
    }
    classbook::SetLanguage(classbook::Language::English);
    m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    QCOMPARE(m_cluster->migrate(), 0);
    QVERIFY2(m_cluster->loadDemo({QStringLiteral("teacher1")}), qPrintable(m_cluster->error()));

    // The authority the client is given, another it is not, and three certificates.
    m_pki = m_cluster->folder() + QStringLiteral("/pki");
    QVERIFY(QDir().mkpath(m_pki));
    QVERIFY(makeAuthority(QStringLiteral("school-ca")));
    QVERIFY(makeAuthority(QStringLiteral("stranger-ca")));
    QVERIFY(makeCertificate(QStringLiteral("localhost"), QStringLiteral("localhost"),
                            QStringLiteral("school-ca")));
    QVERIFY(makeCertificate(QStringLiteral("elsewhere"), QStringLiteral("school.example"),
                            QStringLiteral("school-ca")));
    QVERIFY(makeCertificate(QStringLiteral("stranger"), QStringLiteral("localhost"),
                            QStringLiteral("stranger-ca")));

    // The server's files belong to its own user (PostgreSQL takes no key another can read).
    QVERIFY(m_cluster->stop());
    m_data = m_cluster->folder() + QStringLiteral("/pg/data");
    const QFileInfo data(m_data);
    for (const QString &name :
         {QStringLiteral("localhost"), QStringLiteral("elsewhere"), QStringLiteral("stranger")})
        for (const QString &suffix : {QStringLiteral(".crt"), QStringLiteral(".key")}) {
            const QString target = m_data + QLatin1Char('/') + name + suffix;
            QVERIFY(QFile::copy(m_pki + QLatin1Char('/') + name + suffix, target));
            QVERIFY(::chown(QFile::encodeName(target).constData(), data.ownerId(),
                            data.groupId()) == 0);
            QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        }
    m_port = FreePort();
    QVERIFY(m_port > 0);
    QFile conf(m_data + QStringLiteral("/postgresql.conf"));
    QVERIFY(conf.open(QIODevice::Append));
    conf.write(QStringLiteral("listen_addresses = '127.0.0.1'\nport = %1\nssl = on\n"
                              "ssl_cert_file = 'localhost.crt'\nssl_key_file = 'localhost.key'\n")
                   .arg(m_port)
                   .toUtf8());
    conf.close();
    // Plain connections are allowed too: a client that fell back to them would get in.
    QFile hba(m_data + QStringLiteral("/pg_hba.conf"));
    QVERIFY(hba.open(QIODevice::Append));
    hba.write("host all all 127.0.0.1/32 scram-sha-256\n");
    hba.close();
    QVERIFY2(m_cluster->resume(), qPrintable(m_cluster->error()));

    // The client's HOME is the test's; the real one is not looked at.
    m_realHome = qgetenv("HOME");
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
}

void TestSchoolTls::cleanupTestCase()
{
    qunsetenv("PGSSLROOTCERT");
    if (!m_realHome.isNull())
        qputenv("HOME", m_realHome);
}

void TestSchoolTls::connects_data()
{
    QTest::addColumn<QString>("certificate"); // the server's, none for TLS off
    QTest::addColumn<QString>("roots");       // env, home, odd home, none or missing
    QTest::addColumn<QString>("host");        // localhost, or the socket folder
    QTest::addColumn<QString>("refusal");     // a part of the message, none when it connects

    QTest::newRow("the school's authority named by PGSSLROOTCERT: encrypted")
        << "localhost"
        << "env"
        << "localhost" << QString();
    QTest::newRow("the school's authority in ~/.postgresql/root.crt: encrypted")
        << "localhost"
        << "home"
        << "localhost" << QString();
    QTest::newRow("in a HOME named with a blank, a quote and Chinese: encrypted")
        << "localhost"
        << "odd home"
        << "localhost" << QString();
    QTest::newRow("signed by an authority not trusted: refused")
        << "stranger"
        << "env"
        << "localhost"
        << "not signed by a certificate authority this computer trusts";
    QTest::newRow("nothing set: the system's authorities, which do not know the school's")
        << "localhost"
        << "none"
        << "localhost"
        << "not signed by a certificate authority this computer trusts";
    QTest::newRow("made out to another host name: refused")
        << "elsewhere"
        << "env"
        << "localhost"
        << "made out to another name than localhost";
    QTest::newRow("a server without TLS: refused, never plain text")
        << QString() << "env"
        << "localhost"
        << "offers no encrypted connection";
    QTest::newRow("no file of authorities: refused before connecting")
        << "localhost"
        << "missing"
        << "localhost"
        << "no file of trusted certificate authorities";
    QTest::newRow("a Unix socket: connected without TLS") << QString() << "env"
                                                          << "socket" << QString();
}

void TestSchoolTls::connects()
{
    QFETCH(QString, certificate);
    QFETCH(QString, roots);
    QFETCH(QString, host);
    QFETCH(QString, refusal);
    QVERIFY(serve(certificate));

    // Where the client finds its authorities; the odd HOME's name has a blank, a quote and
    // Chinese, which the connection's options must carry whole.
    QDir(m_home->path()).removeRecursively();
    const QDir home(m_home->path() + (roots == u"odd home" ? QStringLiteral("/王老師's home")
                                                           : QStringLiteral("/home")));
    QVERIFY(home.mkpath(QStringLiteral(".postgresql")));
    qputenv("HOME", QFile::encodeName(home.path()));
    qunsetenv("PGSSLROOTCERT");
    const QString schoolCa = m_pki + QStringLiteral("/school-ca.crt");
    QString expectedRoots = QStringLiteral("/etc/ssl/certs/ca-certificates.crt");
    if (roots == u"env") {
        qputenv("PGSSLROOTCERT", QFile::encodeName(schoolCa));
        expectedRoots = schoolCa;
    } else if (roots == u"home" || roots == u"odd home") {
        expectedRoots = home.filePath(QStringLiteral(".postgresql/root.crt"));
        QVERIFY(QFile::copy(schoolCa, expectedRoots));
    } else if (roots == u"missing") {
        expectedRoots = m_pki + QStringLiteral("/no-such.crt");
        qputenv("PGSSLROOTCERT", QFile::encodeName(expectedRoots));
    }
    QCOMPARE(school::TrustedRootsFile(), expectedRoots);

    school::Login login;
    login.host = host == u"socket" ? m_cluster->socketFolder() : host;
    login.port = m_port;
    login.database = QStringLiteral("school");
    login.user = QStringLiteral("teacher1");
    login.password = m_cluster->password(login.user);
    school::Server server;
    const school::Result opened = server.open(login);
    if (!refusal.isEmpty()) {
        QVERIFY(!opened);
        QCOMPARE(opened.refusal, school::Refusal::Connection);
        QVERIFY2(opened.message.contains(refusal), qPrintable(opened.message));
        if (refusal.contains(QLatin1String("authority")))
            QVERIFY2(opened.message.contains(expectedRoots), qPrintable(opened.message));
        QVERIFY(!opened.message.contains(login.password));
        return;
    }
    QVERIFY2(opened, qPrintable(opened.message));
    // The session as the server sees it: over TLS from 127.0.0.1, or the socket without.
    QSqlQuery q(server.database());
    QVERIFY(q.exec(QStringLiteral("SELECT pg_backend_pid()")) && q.next());
    const qint64 pid = q.value(0).toLongLong();
    const QString seen =
        superValue(QStringLiteral("SELECT s.ssl || ' ' || coalesce(s.version, '-') || ' ' || "
                                  "coalesce(host(a.client_addr), 'socket') FROM pg_stat_ssl s "
                                  "JOIN pg_stat_activity a USING (pid) WHERE pid = %1")
                       .arg(pid))
            .toString();
    if (host == u"socket")
        QCOMPARE(seen, QStringLiteral("false - socket"));
    else
        QVERIFY2(seen.startsWith(QLatin1String("true TLSv1.")) &&
                     seen.endsWith(QLatin1String(" 127.0.0.1")),
                 qPrintable(seen));
    server.close();
}

QTEST_GUILESS_MAIN(TestSchoolTls)
#include "tst_schooltls.moc"
