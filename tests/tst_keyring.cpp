// SPDX-License-Identifier: MIT
// 記住密碼 on a real desktop keyring: gnome-keyring's Secret Service on a private D-Bus session,
// under a HOME of the test's own (tests/keyring_session.sh makes both), read back with
// secret-tool as any other program on the desktop would. The connect dialog keeps the password
// there, takes it from there the next time, asks again when the server no longer takes it, and
// forgets it when 記住密碼 is unticked; no file under HOME ever holds it in the clear.

#include "school/sectionstore.h"
#include "tallyfen/schoolconnect.h"
#include "tests/school_cluster.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <memory>

namespace {

const QString Teacher = QStringLiteral("teacher1");

// Every secret the keyring holds for the class book, as secret-tool shows them.
QStringList KeptSecrets()
{
    QProcess p;
    p.start(QStringLiteral("secret-tool"),
            {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"),
             QStringLiteral("org.tallyfen.tallyfen")});
    if (!p.waitForFinished(20000))
        return {QStringLiteral("(secret-tool did not answer)")};
    QStringList secrets;
    for (const QString &line :
         QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("secret = ")))
            secrets << line.mid(9);
    return secrets;
}

} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void rememberedPassword();
    void noFileHoldsThePassword();

private:
    // A dialog on the test's school with the login typed, and password (none: left empty).
    std::unique_ptr<tallyfen::ConnectDialog> dialog(const QString &password, bool remember);
    bool connect(tallyfen::ConnectDialog &dialog);

    std::unique_ptr<SchoolCluster> m_cluster;
    QString m_home;
    QStringList m_passwords; // every password the login had
};

void TestKeyring::initTestCase()
{
    if (qEnvironmentVariableIsSet("TALLYFEN_KEYRING_MISSING")) {
        // Skipped on a developer's machine only; CI (TALLYFEN_CI) installs them, so it fails.
        const QByteArray why = "not installed: " + qgetenv("TALLYFEN_KEYRING_MISSING") +
                               " (Debian: dbus-bin, gnome-keyring, libsecret-tools)";
        if (qEnvironmentVariableIsSet("TALLYFEN_CI"))
            QFAIL(why.constData());
        QSKIP(why.constData());
    }
    // Only on the keyring of its own: never the desktop's real one.
    const QString session = qEnvironmentVariable("TALLYFEN_KEYRING_SESSION");
    if (session.isEmpty())
        QSKIP("run through tests/keyring_session.sh (as ctest does), which makes the keyring");
    m_home = QDir::homePath();
    QCOMPARE(m_home, session + QStringLiteral("/home"));
    QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(QLatin1String("unix:")));
    QVERIFY2(KeptSecrets().isEmpty(), qPrintable(KeptSecrets().join(QLatin1Char(' '))));

    m_cluster = std::make_unique<SchoolCluster>(QStringLiteral(SCHOOL_DIR));
    QVERIFY2(m_cluster->start(), qPrintable(m_cluster->error()));
    QCOMPARE(m_cluster->migrate(), 0);
    QVERIFY2(m_cluster->loadDemo({Teacher}), qPrintable(m_cluster->error()));
    m_passwords << m_cluster->password(Teacher);
}

std::unique_ptr<tallyfen::ConnectDialog> TestKeyring::dialog(const QString &password, bool remember)
{
    auto d = std::make_unique<tallyfen::ConnectDialog>(
        QStringLiteral("postgresql://%1/school")
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(m_cluster->socketFolder()))));
    d->user().setText(Teacher);
    QTest::keyClicks(&d->password(), password);
    d->remember().setChecked(remember);
    return d;
}

// Clicks 連線 and says whether the login's sections are listed.
bool TestKeyring::connect(tallyfen::ConnectDialog &dialog)
{
    QTest::mouseClick(&dialog.connectButton(), Qt::LeftButton);
    return dialog.sections().count() == 1;
}

// 記住密碼 keeps the password in the keyring; the next dialog connects with it, nothing typed;
// a password the server no longer takes is asked again and the new one kept in its place;
// unticked, the keyring forgets it and the password is asked.
void TestKeyring::rememberedPassword()
{
    {
        const auto d = dialog(m_passwords.last(), true);
        QVERIFY2(connect(*d), qPrintable(d->message()));
        QVERIFY2(d->message().isEmpty(), qPrintable(d->message()));
    }
    QCOMPARE(KeptSecrets(), QStringList{m_passwords.last()});

    {
        const auto d = dialog(QString(), false);
        QVERIFY2(connect(*d), qPrintable(d->message()));
        QVERIFY(d->password().text().isEmpty());
        QVERIFY(d->remember().isChecked());
        // The section opens on that connection; its journal goes under HOME too.
        std::unique_ptr<QMainWindow> window(d->openChosen());
        QVERIFY2(window, qPrintable(d->message()));
    }

    // The administrator gives the login a new password: the kept one is refused, and said so.
    QVERIFY(m_cluster->setPasswords({Teacher}));
    m_passwords << m_cluster->password(Teacher);
    {
        const auto d = dialog(QString(), false);
        QVERIFY(!connect(*d));
        QVERIFY2(d->message().contains(QLatin1String("keyring")) ||
                     d->message().contains(QStringLiteral("鑰匙圈")),
                 qPrintable(d->message()));
        QVERIFY(!d->message().contains(m_passwords.first()));
        QVERIFY(d->password().text().isEmpty());
        QVERIFY(d->remember().isChecked());
        QTest::keyClicks(&d->password(), m_passwords.last());
        QVERIFY2(connect(*d), qPrintable(d->message()));
    }
    QCOMPARE(KeptSecrets(), QStringList{m_passwords.last()});

    {
        const auto d = dialog(m_passwords.last(), false);
        QVERIFY2(connect(*d), qPrintable(d->message()));
    }
    QCOMPARE(KeptSecrets(), QStringList());
    {
        const auto d = dialog(QString(), false);
        QVERIFY(!connect(*d));
        QVERIFY2(d->message().contains(QLatin1String("password")) ||
                     d->message().contains(QStringLiteral("密碼")),
                 qPrintable(d->message()));
    }
}

// Every file under the test's HOME (the keyring's own among them), read whole: none holds any
// of the passwords, in UTF-8 or UTF-16.
void TestKeyring::noFileHoldsThePassword()
{
    QVERIFY(!m_passwords.isEmpty());
    int files = 0;
    QDirIterator it(m_home, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray content = file.readAll();
        ++files;
        for (const QString &password : std::as_const(m_passwords)) {
            const QByteArray utf16(reinterpret_cast<const char *>(password.utf16()),
                                   password.size() * 2);
            QVERIFY2(!content.contains(password.toUtf8()) && !content.contains(utf16),
                     qPrintable(file.fileName()));
        }
    }
    // The keyring's own file is among them: the check looked where the password went.
    QVERIFY2(QFile::exists(m_home + QStringLiteral("/.local/share/keyrings/login.keyring")),
             qPrintable(QString::number(files)));
}

QTEST_MAIN(TestKeyring)
#include "tst_keyring.moc"
