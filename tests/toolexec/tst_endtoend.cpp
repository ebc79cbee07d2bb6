#include "passphraseanswerer.h"

#include <pkgseal.h>

#include <coreplugin/messagemanager.h>
#include <kelvara/kamsettings.h>
#include <testide.h>
#include <testsdk.h>

#include <QtTest>

using namespace Quillmark::Internal;

static const char packageSpec[] = "Name: tinypkg\n"
                                  "Version: 1.0\n"
                                  "Release: 1\n"
                                  "Summary: A package for signing tests\n"
                                  "License: MIT\n"
                                  "BuildArch: noarch\n"
                                  "%description\n"
                                  "A package for signing tests.\n"
                                  "%install\n"
                                  "mkdir -p %{buildroot}/usr/share/tinypkg\n"
                                  "echo hello > %{buildroot}/usr/share/tinypkg/hello.txt\n"
                                  "%files\n"
                                  "/usr/share/tinypkg/hello.txt\n";

static QByteArray contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Signing, verifying, dumping and request generation through the real sandbox with the real
// pkgseal and openssl of a demo SDK.
class tst_EndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void signVerifyAndRemoveWithTheDeveloperPair();
    void signWithDeveloperAndClientPairs();
    void encryptedKeyAnsweredThroughTheDialog();
    void cancelledPromptLeavesThePackage();
    void requestWithANewEncryptedKey();
    void cancelledRequestLeavesNoConfiguration();

private:
    QString workspace() const { return Kam::Internal::KamSettings::workspaceLocation(); }
    QString key(const QString &name) const { return workspace() + "/keys/" + name; }
    KeySet developerPair(const QString &keyName = "developer-key.pem") const
    {
        return {"", "", key("developer-cert.pem"), key(keyName), ""};
    }
    KeySet rootCa(const QString &name) const { return {"", "", "", "", key(name)}; }
    QByteArray dumpText();
    void buildPackage();

    QTemporaryDir m_dir;
    std::unique_ptr<TestIde> m_ide;
    QString m_builtPackage;
    QString m_package;
};

void tst_EndToEnd::initTestCase()
{
    const QString bin = qEnvironmentVariable("QUILLMARK_BUILD_DIR") + "/bin/";
    for (const char *tool : {"pkgseal", "kelvara-run", "kelvara-sdk"}) {
        if (!QFile::exists(bin + tool))
            QSKIP(qPrintable(QString("%1 is not built").arg(bin + tool)));
    }
    QString errorString;
    const QString sdk = TestSdk::createDemo(m_dir.path() + "/sdk", &errorString);
    QVERIFY2(!sdk.isEmpty(), qPrintable(errorString));
    m_ide = std::make_unique<TestIde>(sdk);

    // Only the workspace is seen inside the build container.
    QVERIFY(QDir().mkpath(workspace() + "/keys"));
    for (const QString &name : QDir(sdk + "/keys").entryList({"*.pem"}))
        QVERIFY(QFile::copy(sdk + "/keys/" + name, key(name)));
    for (const QString &name : {"root-ca.pem", "other-ca.pem"})
        QVERIFY(QFile::copy(sdk + "/ca/" + name, key(name)));
    buildPackage();
}

void tst_EndToEnd::cleanupTestCase()
{
    m_ide.reset();
}

void tst_EndToEnd::buildPackage()
{
    const QString top = m_dir.path() + "/rpmbuild";
    QFile specFile(m_dir.path() + "/tinypkg.spec");
    QVERIFY(specFile.open(QIODevice::WriteOnly));
    specFile.write(packageSpec);
    specFile.close();
    QProcess rpmbuild;
    rpmbuild.setProcessChannelMode(QProcess::MergedChannels);
    rpmbuild.start("rpmbuild", {"-bb", "--define", "_topdir " + top, specFile.fileName()});
    QVERIFY(rpmbuild.waitForFinished(-1));
    QVERIFY2(rpmbuild.exitCode() == 0, rpmbuild.readAll().constData());
    m_builtPackage = top + "/RPMS/noarch/tinypkg-1.0-1.noarch.rpm";
    m_package = workspace() + "/tinypkg-1.0-1.noarch.rpm";
}

void tst_EndToEnd::init()
{
    QFile::remove(m_package);
    QVERIFY(QFile::copy(m_builtPackage, m_package));
}

QByteArray tst_EndToEnd::dumpText()
{
    Pkgseal tool;
    const RunResult result = tool.dump({m_package});
    return succeeded(result) ? result.output : QByteArray("dump failed: " + result.errorOutput);
}

void tst_EndToEnd::signVerifyAndRemoveWithTheDeveloperPair()
{
    Pkgseal tool;
    const RunResult signResult = tool.sign({m_package}, developerPair());
    QVERIFY2(succeeded(signResult), signResult.errorOutput.constData());
    QVERIFY(contents(m_package) != contents(m_builtPackage));

    const QByteArray dump = dumpText();
    QCOMPARE(dump.count("Group: developer"), 1);
    QCOMPARE(dump.count("Group: client"), 0);
    QVERIFY(succeeded(tool.verify({m_package}, rootCa("root-ca.pem"))));
    QVERIFY(succeeded(tool.verify({m_package}, {})));
    const RunResult foreignCa = tool.verify({m_package}, rootCa("other-ca.pem"));
    QVERIFY(!foreignCa.crashed);
    QVERIFY(foreignCa.exitCode != 0);

    QVERIFY(succeeded(tool.removeSignature({m_package})));
    QVERIFY(!dumpText().contains("Subject"));
    QVERIFY(!succeeded(tool.verify({m_package}, {})));
    QCOMPARE(contents(m_package), contents(m_builtPackage));
}

void tst_EndToEnd::signWithDeveloperAndClientPairs()
{
    Pkgseal tool;
    const RunResult result = tool.sign({m_package},
                                       {key("client-key.pem"),
                                        key("client-cert.pem"),
                                        key("developer-cert.pem"),
                                        key("developer-key.pem"),
                                        ""});
    QVERIFY2(succeeded(result), result.errorOutput.constData());

    const QByteArray dump = dumpText();
    const int developer = dump.indexOf("Group: developer");
    const int client = dump.indexOf("Group: client");
    QVERIFY2(developer >= 0 && client > developer, dump.constData());
    QVERIFY(succeeded(tool.verify({m_package}, rootCa("root-ca.pem"))));
}

void tst_EndToEnd::encryptedKeyAnsweredThroughTheDialog()
{
    PassPhraseAnswerer answerer({PassPhraseAnswerer::typeAndConfirm("kelvara-demo")});
    Pkgseal tool;
    const RunResult result = tool.sign({m_package}, developerPair("developer-key-encrypted.pem"));

    QVERIFY2(succeeded(result), result.errorOutput.constData());
    // pkgseal's prompt names the key it asks for.
    QCOMPARE(answerer.prompts(),
             QStringList("Enter passphrase for binaries key " + key("developer-key-encrypted.pem")
                         + ": "));
    QCOMPARE(dumpText().count("Group: developer"), 1);
    QVERIFY(!Core::MessageManager::text().contains("kelvara-demo"));
}

void tst_EndToEnd::cancelledPromptLeavesThePackage()
{
    PassPhraseAnswerer answerer({PassPhraseAnswerer::cancel()});
    Pkgseal tool;
    const RunResult result = tool.sign({m_package}, developerPair("developer-key-encrypted.pem"));

    QVERIFY(result.crashed);
    QCOMPARE(answerer.prompts().size(), 1);
    QCOMPARE(contents(m_package), contents(m_builtPackage));
    QCOMPARE(QDir(workspace()).entryList({"*.rpm*"}, QDir::Files | QDir::Hidden),
             QStringList("tinypkg-1.0-1.noarch.rpm"));
}

void tst_EndToEnd::requestWithANewEncryptedKey()
{
    const QString keyPath = workspace() + "/new-key.pem";
    const QString request = workspace() + "/new.csr";
    QFile::remove(keyPath);
    PassPhraseAnswerer answerer({PassPhraseAnswerer::typeAndConfirm("new-pass"),
                                 PassPhraseAnswerer::typeAndConfirm("new-pass"),
                                 PassPhraseAnswerer::typeAndConfirm("new-pass")});
    Pkgseal tool;
    const RunResult result = tool.generateRequest({"Kelvara Demo Company",
                                                   Utils::FilePath::fromString(request),
                                                   true,
                                                   Utils::FilePath::fromString(keyPath),
                                                   KeyAlgorithm::Rsa});

    QVERIFY2(succeeded(result), result.errorOutput.constData());
    QCOMPARE(answerer.prompts().size(), 3);
    QVERIFY(contents(keyPath).startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    QVERIFY(contents(request).startsWith("-----BEGIN CERTIFICATE REQUEST-----"));
    QCOMPARE(QDir(workspace()).entryList({".csr_*"}, QDir::Files | QDir::Hidden), QStringList());
}

void tst_EndToEnd::cancelledRequestLeavesNoConfiguration()
{
    const QString request = workspace() + "/cancelled.csr";
    PassPhraseAnswerer answerer({PassPhraseAnswerer::cancel()});
    Pkgseal tool;
    const RunResult result = tool.generateRequest(
        {"Kelvara Demo Company",
         Utils::FilePath::fromString(request),
         false,
         Utils::FilePath::fromString(key("developer-key-encrypted.pem")),
         KeyAlgorithm::Rsa});

    QVERIFY(result.crashed);
    QVERIFY(answerer.prompts().value(0).startsWith("Enter pass phrase for"));
    QVERIFY(!QFile::exists(request));
    QCOMPARE(QDir(workspace()).entryList({".csr_*"}, QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(tst_EndToEnd)

#include "tst_endtoend.moc"
