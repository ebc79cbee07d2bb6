#include "passphraseanswerer.h"
#include "toolexectestcase.h"

#include <passworddialogprivate.h>
#include <pkgseal.h>
#include <toolcommands.h>

#include <kelvara/kamsettings.h>
#include <testide.h>
#include <testsdk.h>

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QSettings>
#include <QtTest>

using namespace Quillmark::Internal;

Q_DECLARE_METATYPE(Quillmark::Internal::KeySet)
Q_DECLARE_METATYPE(Quillmark::Internal::KeyAlgorithm)

// How a test stops, or answers, a run.
enum class Stop { Nothing, CancelInDialog, CancelButton, AnswerAfterTheEnd };
Q_DECLARE_METATYPE(Stop)

static QStringList debugLog;
static QtMessageHandler previousMessageHandler = nullptr;

static void recordMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    debugLog << message;
    previousMessageHandler(type, context, message);
}

static QStringList filesContaining(const QString &folder, const QByteArray &text)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

class tst_Pkgseal : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void signOnceOrTwice_data();
    void signOnceOrTwice();
    void verifyAndRemove_data();
    void verifyAndRemove();
    void cancel_data();
    void cancel();

    void configurationRemovedWhateverHappens_data();
    void configurationRemovedWhateverHappens();
    void requestRefusedBeforeAnyRun_data();
    void requestRefusedBeforeAnyRun();
    void configurationNeverWrittenThroughAPlantedLink();
    void realRequest_data();
    void realRequest();

private:
    ScriptedContainer &container() { return m_case->container(0); }
    QString workspace() const { return Kam::Internal::KamSettings::workspaceLocation(); }
    QString inWorkspace(const QString &name) const { return workspace() + '/' + name; }
    QStringList configurationFiles() const;
    QProcessEnvironment gostEnvironment() const;
    void assertNoSecretLeft(const QString &secret);

    std::unique_ptr<ToolExecTestCase> m_case;
};

void tst_Pkgseal::initTestCase()
{
    m_case = std::make_unique<ToolExecTestCase>();
    previousMessageHandler = qInstallMessageHandler(recordMessage);
}

void tst_Pkgseal::cleanupTestCase()
{
    qInstallMessageHandler(previousMessageHandler);
    m_case.reset();
}

void tst_Pkgseal::init()
{
    m_case->reset();
    QDir(workspace()).removeRecursively();
    QDir().mkpath(workspace());
}

QStringList tst_Pkgseal::configurationFiles() const
{
    return QDir(workspace()).entryList({".csr_*"}, QDir::Files | QDir::Hidden);
}

static void writeFile(const QString &fileName, const QByteArray &text = {})
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        qFatal("Cannot write %s", qPrintable(fileName));
}

static RequestParameters request(const QString &name,
                                 const QString &csr,
                                 const QString &key,
                                 KeyAlgorithm algorithm = KeyAlgorithm::Rsa,
                                 bool encrypt = false)
{
    return {name,
            Utils::FilePath::fromString(csr),
            encrypt,
            Utils::FilePath::fromString(key),
            algorithm};
}

// A build engine's openssl has the gost engine loaded by its configuration.
QProcessEnvironment tst_Pkgseal::gostEnvironment() const
{
    const QString config = m_case->scratchFolder() + "/openssl-gost.cnf";
    writeFile(config,
              "openssl_conf = openssl_init\n"
              "[ openssl_init ]\n"
              "engines = engine_section\n"
              "[ engine_section ]\n"
              "gost = gost_section\n"
              "[ gost_section ]\n"
              "engine_id = gost\n"
              "default_algorithms = ALL\n");
    QProcessEnvironment environment;
    environment.insert("OPENSSL_CONF", config);
    return environment;
}

void tst_Pkgseal::signOnceOrTwice_data()
{
    QTest::addColumn<KeySet>("keys");
    QTest::addColumn<int>("firstExitCode");
    QTest::addColumn<QList<QStringList>>("runs");

    const auto signRun = [](const QString &key, const QString &certificate) {
        return QStringList{"pkgseal", "sign", "-k", key, "-c", certificate, "/ws/one.rpm", "b.rpm"};
    };
    const QStringList developer = signRun("dev.key", "dev.crt");
    QTest::newRow("nothing given") << KeySet() << 0 << QList<QStringList>{signRun("", "")};
    QTest::newRow("developer") << KeySet{"", "", "dev.crt", "dev.key", "ca.pem"} << 0
                               << QList<QStringList>{developer};
    QTest::newRow("developer and client")
        << KeySet{"cli.key", "cli.crt", "dev.crt", "dev.key", ""} << 0
        << QList<QStringList>{developer, signRun("cli.key", "cli.crt")};
    QTest::newRow("client key only")
        << KeySet{"cli.key", "", "dev.crt", "dev.key", ""} << 0 << QList<QStringList>{developer};
    QTest::newRow("client certificate only")
        << KeySet{"", "cli.crt", "dev.crt", "dev.key", ""} << 0 << QList<QStringList>{developer};
    QTest::newRow("developer signature failed")
        << KeySet{"cli.key", "cli.crt", "dev.crt", "dev.key", ""} << 4
        << QList<QStringList>{developer};
}

// A second, client, signature follows only a developer signature made, with a whole client pair.
void tst_Pkgseal::signOnceOrTwice()
{
    QFETCH(KeySet, keys);
    QFETCH(int, firstExitCode);
    QFETCH(QList<QStringList>, runs);
    container().setScript(1, {"out first\\n", QString("exit %1").arg(firstExitCode)});
    container().setScript(2, {"out second\\n"});

    Pkgseal tool;
    const RunResult result = tool.sign({"/ws/one.rpm", "b.rpm"}, keys);

    QCOMPARE(container().runCount(), runs.size());
    for (int run = 1; run <= runs.size(); ++run)
        QCOMPARE(container().arguments(run), runs.at(run - 1));
    QCOMPARE(result.exitCode, firstExitCode);
    QCOMPARE(result.output, QByteArray(runs.size() == 1 ? "first\n" : "second\n"));
}

void tst_Pkgseal::verifyAndRemove_data()
{
    QTest::addColumn<QString>("caCertificate");
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("verify with the default bundle")
        << "" << QStringList{"pkgseal", "verify", "a.rpm", "b.rpm"};
    QTest::newRow("verify with a bundle")
        << "/ws/ca.pem"
        << QStringList{"pkgseal", "verify", "--root-cert", "/ws/ca.pem", "a.rpm", "b.rpm"};
    QTest::newRow("remove") << QString() << QStringList{"pkgseal", "delete", "a.rpm", "b.rpm"};
}

void tst_Pkgseal::verifyAndRemove()
{
    QFETCH(QString, caCertificate);
    QFETCH(QStringList, arguments);
    const QStringList packages{"a.rpm", "b.rpm"};

    Pkgseal tool;
    if (arguments.at(1) == "verify")
        tool.verify(packages, {"cli.key", "cli.crt", "dev.crt", "dev.key", caCertificate});
    else
        tool.removeSignature(packages);

    QCOMPARE(container().runCount(), 1);
    QCOMPARE(container().arguments(1), arguments);
}

void tst_Pkgseal::cancel_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("cancelled");

    const QStringList prompt{"out before\\n", "err Enter pass phrase for k.pem:", "read", "exit 0"};
    QTest::newRow("nothing running")
        << QStringList("out done\\n") << Stop::Nothing << QStringList("done") << false;
    QTest::newRow("cancel while its prompt is open")
        << prompt << Stop::CancelInDialog << QStringList("before") << true;
    QTest::newRow("prompt cancelled")
        << prompt << Stop::CancelButton << QStringList("before") << true;
    QTest::newRow("tool ends while its prompt is open")
        << QStringList{"out before\\n",
                       "err Enter pass phrase:",
                       "await dialog",
                       "out last words\\n",
                       "err gave up",
                       "exit 2"}
        << Stop::AnswerAfterTheEnd << QStringList({"before", "last words", "gave up"}) << false;
}

void tst_Pkgseal::cancel()
{
    QFETCH(QStringList, script);
    QFETCH(Stop, stop);
    QFETCH(QStringList, lines);
    QFETCH(bool, cancelled);
    container().setScript(script);

    Pkgseal tool;
    QStringList published;
    auto publish = [&published](const QString &line) { published << line; };
    connect(&tool, &SignTool::addOutput, this, publish);
    connect(&tool, &SignTool::addError, this, publish);
    bool dialogLeftOpen = false;
    PassPhraseAnswerer answerer({[&](PasswordDialogPrivate *dialog) {
        if (stop == Stop::CancelInDialog) {
            tool.cancel();
            dialogLeftOpen = dialog->isVisible();
            if (dialogLeftOpen)
                PassPhraseAnswerer::press(dialog, QDialogButtonBox::Cancel);
        } else if (stop == Stop::CancelButton) {
            PassPhraseAnswerer::press(dialog, QDialogButtonBox::Cancel);
        } else {
            container().release("dialog");
            QVERIFY(QTest::qWaitFor([this] { return container().hasEnded(1); }, 30000));
            PassPhraseAnswerer::typeAndConfirm("late")(dialog);
        }
    }});
    if (stop == Stop::Nothing)
        tool.cancel();
    const RunResult result = tool.dump({"p.rpm"});

    QCOMPARE(published, lines);
    QVERIFY(!dialogLeftOpen);
    QCOMPARE(tool.wasCancelled(), cancelled);
    QCOMPARE(succeeded(result), stop == Stop::Nothing);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(container().input(1).isEmpty());

    // The next operation, failing before it runs anything, was not cancelled.
    tool.generateRequest(request("Acme\tCorp", inWorkspace("r.csr"), inWorkspace("k.pem")));
    QVERIFY(!tool.wasCancelled());
}

void tst_Pkgseal::configurationRemovedWhateverHappens_data()
{
    QTest::addColumn<bool>("keyExists");
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("success");
    QTest::newRow("request made") << true << QStringList{"exit 0"} << true;
    QTest::newRow("request failed")
        << true << QStringList{"err unable to load key\\n", "exit 1"} << false;
    QTest::newRow("prompt cancelled")
        << true << QStringList{"err Enter pass phrase for k.pem:", "read", "exit 0"} << false;
    // A failed key generation makes no request.
    QTest::newRow("key generation failed")
        << false << QStringList{"err genpkey: unknown algorithm\\n", "exit 1"} << false;
}

void tst_Pkgseal::configurationRemovedWhateverHappens()
{
    QFETCH(bool, keyExists);
    QFETCH(QStringList, script);
    QFETCH(bool, success);
    if (keyExists)
        writeFile(inWorkspace("k.pem"));
    container().setScript(script);
    PassPhraseAnswerer answerer({PassPhraseAnswerer::cancel()});

    Pkgseal tool;
    const RunResult result = tool.generateRequest(
        request("Acme", inWorkspace("r.csr"), inWorkspace("k.pem")));

    QCOMPARE(succeeded(result), success);
    QCOMPARE(container().runCount(), 1);
    QCOMPARE(configurationFiles(), QStringList());
}

void tst_Pkgseal::requestRefusedBeforeAnyRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("reason");
    QTest::newRow("line feed in the name") << "Acme\n[ v3_usr ]"
                                           << "set"
                                           << "control characters";
    QTest::newRow("escape in the name") << "Acme\x1b[31m"
                                        << "set"
                                        << "control characters";
    QTest::newRow("workspace missing") << "Acme"
                                       << "missing"
                                       << "Could not open ";
    QTest::newRow("no workspace") << "Acme"
                                  << "none"
                                  << "No workspace folder is set";
}

// A request that cannot be made runs nothing, writes no configuration anywhere and says why.
void tst_Pkgseal::requestRefusedBeforeAnyRun()
{
    QFETCH(QString, name);
    QFETCH(QString, workspace);
    QFETCH(QString, reason);
    const QString key = m_case->scratchFolder() + "/k.pem";
    writeFile(key);
    const QString workspaceFolder = m_case->sdk().configuration().workspace;
    if (workspace == "missing")
        Kam::Internal::KamSettings::setWorkspaceLocation(m_case->scratchFolder() + "/missing");
    if (workspace == "none")
        m_case->sdk().configuration().workspace.clear();
    QVERIFY(m_case->sdk().save());
    const QStringList rootFiles = QDir("/").entryList({".csr_*"}, QDir::Files | QDir::Hidden);

    Pkgseal tool;
    QSignalSpy errorSpy(&tool, &SignTool::addError);
    const RunResult result = tool.generateRequest(
        request(name, m_case->scratchFolder() + "/r.csr", key));
    Kam::Internal::KamSettings::setWorkspaceLocation({});
    m_case->sdk().configuration().workspace = workspaceFolder;
    QVERIFY(m_case->sdk().save());

    QCOMPARE(result.exitCode, -1);
    QCOMPARE(container().runCount(), 0);
    QCOMPARE(errorSpy.size(), 2);
    QCOMPARE(errorSpy.at(0).first().toString(), QString("Filed to generate CSR"));
    const QString said = errorSpy.at(1).first().toString();
    QVERIFY2(said.contains(reason), qPrintable(said));
    QCOMPARE(configurationFiles(), QStringList());
    QCOMPARE(QDir("/").entryList({".csr_*"}, QDir::Files | QDir::Hidden), rootFiles);
}

// Links planted at every name that a clock-based scheme could give within the next ten seconds
// lead outside the workspace: the configuration goes into a file of its own all the same.
void tst_Pkgseal::configurationNeverWrittenThroughAPlantedLink()
{
    const QString target = m_case->scratchFolder() + "/planted-target";
    const QTime now = QTime::currentTime();
    for (int second = 0; second < 10; ++second) {
        const QString minuteAndSecond = now.addSecs(second).toString("mmss");
        for (int millisecond = 0; millisecond < 1000; ++millisecond) {
            const QString name = QString("/.csr_%1%2.conf").arg(minuteAndSecond).arg(millisecond);
            QVERIFY(QFile::link(target, workspace() + name));
        }
    }

    QString errorMessage;
    const RequestParameters parameters{"Acme", {}, false, {}, KeyAlgorithm::Rsa};
    const QFileInfo first = writeCsrConfig(parameters, errorMessage);
    const QFileInfo second = writeCsrConfig(parameters, errorMessage);

    QVERIFY2(errorMessage.isEmpty(), qPrintable(errorMessage));
    QVERIFY(!QFile::exists(target));
    for (const QFileInfo &written : {first, second}) {
        QVERIFY(written.isFile() && !written.isSymLink());
        QCOMPARE(written.absolutePath(), QDir::cleanPath(workspace()));
        QCOMPARE(written.permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }
    QVERIFY(first.fileName() != second.fileName());
}

void tst_Pkgseal::assertNoSecretLeft(const QString &secret)
{
    for (const QString &message : m_case->messages())
        QVERIFY2(!message.contains(secret), qPrintable(message));
    for (const QString &message : debugLog)
        QVERIFY2(!message.contains(secret), qPrintable(message));
    QSettings().sync();
    QCOMPARE(filesContaining(m_case->ide().settingsPath(), secret.toUtf8()), QStringList());
    QCOMPARE(filesContaining(workspace(), secret.toUtf8()), QStringList());
}

void tst_Pkgseal::realRequest_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<KeyAlgorithm>("algorithm");
    QTest::addColumn<bool>("encrypt");
    // What the configuration file could take for a comment, a variable, a quote or an escape.
    QTest::newRow("encrypted gost, non-ascii and configuration syntax")
        << QString::fromUtf8("ООО Grüße # Corp + R&D = 100% $5 ${HOME} \"hi\" \\n O'Brien\\")
        << KeyAlgorithm::Gost << true;
    QTest::newRow("rsa in the clear, surrounding blanks")
        << "  Acme  " << KeyAlgorithm::Rsa << false;
}

// A new key and its request made by the real openssl on the host: the request names the company
// as typed, for a key of the chosen kind, encrypted when asked for.
void tst_Pkgseal::realRequest()
{
    QFETCH(QString, name);
    QFETCH(KeyAlgorithm, algorithm);
    QFETCH(bool, encrypt);
    container().setScript({"exec"}); // the tools of the host
    const QString secret = "Zq8-request pass";
    const QString keyPath = inWorkspace("new.key");
    const QString csr = inWorkspace("new.csr");
    debugLog.clear();
    // A new encrypted key: its pass phrase, again to verify it, and to read the key for the request.
    QList<PassPhraseAnswerer::Action> answers;
    for (int prompt = 0; encrypt && prompt < 3; ++prompt)
        answers << PassPhraseAnswerer::typeAndConfirm(secret);
    PassPhraseAnswerer answerer(answers);

    Pkgseal tool;
    tool.setEnvironment(gostEnvironment());
    const RunResult result = tool.generateRequest(request(name, csr, keyPath, algorithm, encrypt));

    QVERIFY2(succeeded(result), result.errorOutput.constData());
    QCOMPARE(answerer.prompts().size(), encrypt ? 3 : 0);
    QFile key(keyPath);
    QVERIFY(key.open(QIODevice::ReadOnly));
    QCOMPARE(key.readAll().startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"), encrypt);
    QProcess openssl;
    openssl.setProcessEnvironment(gostEnvironment());
    openssl
        .start("openssl",
               {"req", "-in", csr, "-noout", "-text", "-subject", "-nameopt", "utf8,sep_comma_plus"});
    QVERIFY(openssl.waitForFinished(-1));
    const QString text = QString::fromUtf8(openssl.readAllStandardOutput());
    QVERIFY2(text.split('\n').contains("subject=CN=" + name), qPrintable(text));
    QVERIFY2(text.contains(algorithm == KeyAlgorithm::Gost ? "GOST R 34.10-2012"
                                                           : "Public-Key: (2048 bit)"),
             qPrintable(text));
    QCOMPARE(configurationFiles(), QStringList());
    if (encrypt)
        assertNoSecretLeft(secret);
}

QTEST_MAIN(tst_Pkgseal)

#include "tst_pkgseal.moc"
