// How the plug-in runs its tools in the build container: the runner, the output and prompt
// handling of the sign tools, and what Pkgseal asks of pkgseal and openssl.

#include "passphraseanswerer.h"
#include "scriptedcontainer.h"

#include <passworddialogprivate.h>
#include <pkgseal.h>
#include <runinbuildcontainer.h>
#include <toolcommands.h>

#include <coreplugin/messagemanager.h>
#include <kelvara/kamsettings.h>
#include <testide.h>
#include <testsdk.h>

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace Quillmark::Internal;

// Records every call of the handler and answers or refuses as a test tells it.
struct RecordingHandler
{
    QList<QByteArray> outputChunks;
    QList<QByteArray> errorChunks;
    std::function<bool(const QByteArray &output, QByteArray &input)> reply;

    OutputHandler handler()
    {
        return [this](const QByteArray &output, const QByteArray &error, QByteArray &input) {
            outputChunks << output;
            errorChunks << error;
            return reply ? reply(output, input) : true;
        };
    }
};

namespace {

// A sign tool whose output handling a test drives without running anything.
class LineTool : public Pkgseal
{
public:
    using SignTool::processOutput;
    using SignTool::publishPendingLines;
};

} // namespace

Q_DECLARE_METATYPE(Quillmark::Internal::KeySet)
Q_DECLARE_METATYPE(Quillmark::Internal::KeyAlgorithm)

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

class tst_ToolExec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void runInTheFirstContainer();
    void unrelatedEventLetsTheHandlerAnswer();
    void failedStartIsAFailure_data();
    void failedStartIsAFailure();

    void linesPublishedAndPromptsAnswered_data();
    void linesPublishedAndPromptsAnswered();
    void dialogShowsThePromptAndRefusesWhatNoToolTakes();

    void pkgsealRuns_data();
    void pkgsealRuns();
    void cancel_data();
    void cancel();
    void failedRequestLeavesNoConfiguration();
    void requestRefusedBeforeAnyRun_data();
    void requestRefusedBeforeAnyRun();
    void configurationNeverWrittenThroughAPlantedLink();
    void realRequest_data();
    void realRequest();

private:
    QString scratchFolder() const { return m_scratch.path(); }
    void setRunCommands(const QStringList &runCommands);
    QString workspace() const { return Kam::Internal::KamSettings::workspaceLocation(); }
    QString inWorkspace(const QString &name) const { return workspace() + '/' + name; }
    QStringList configurationFiles() const;
    void assertNoSecretLeft(const QString &secret);

    // The IDE with a temporary SDK whose two build containers are scripted run commands.
    QTemporaryDir m_scratch;
    ScriptedContainer m_container{m_scratch.path(), "run-container-1"};
    ScriptedContainer m_second{m_scratch.path(), "run-container-2"};
    std::unique_ptr<TestSdk> m_sdk;
    std::unique_ptr<TestIde> m_ide;
    // What was written to the general message pane.
    QStringList m_messages;
};

void tst_ToolExec::initTestCase()
{
    m_sdk = std::make_unique<TestSdk>(QStringList{m_container.runCommand(), m_second.runCommand()});
    QVERIFY(m_sdk->save());
    m_ide = std::make_unique<TestIde>(m_sdk->path());
    connect(Core::MessageManager::instance(),
            &Core::MessageManager::messageWritten,
            this,
            [this](const QString &message) { m_messages << message; });
    previousMessageHandler = qInstallMessageHandler(recordMessage);
}

void tst_ToolExec::cleanupTestCase()
{
    qInstallMessageHandler(previousMessageHandler);
    m_ide.reset();
}

void tst_ToolExec::init()
{
    m_container.reset();
    m_second.reset();
    setRunCommands({m_container.runCommand(), m_second.runCommand()});
    m_messages.clear();
    QDir(workspace()).removeRecursively();
    QDir().mkpath(workspace());
}

void tst_ToolExec::setRunCommands(const QStringList &runCommands)
{
    m_sdk->setRunCommands(runCommands);
    QVERIFY(m_sdk->save());
}

// A run goes to the first container with its arguments as they are, in the workspace, with the
// caller's environment and the workspace alone; all it writes reaches the handler and the result.
void tst_ToolExec::runInTheFirstContainer()
{
    const QStringList command{"ignored program",
                              "pkgseal",
                              "sign",
                              "-k",
                              "",
                              "-c",
                              "my cert.pem",
                              QString::fromUtf8("Пакет ä.rpm"),
                              "$HOME",
                              "*.rpm",
                              "a;b|c"};
    m_container.setScript({"out first line\\n",
                           "err warning\\r\\n",
                           "out second \\xff\\x00 part",
                           "err more\\n",
                           "out last words\\n",
                           "exit 3"});
    QProcessEnvironment environment;
    environment.insert("WORKSPACE_DIR", "/somewhere/else");
    environment.insert("LANG", "C.UTF-8");
    RecordingHandler recorder;
    const RunResult result = runInBuildContainer(recorder.handler(), environment, command);

    QCOMPARE(m_container.arguments(1), command.mid(1));
    QCOMPARE(m_container.environment(1),
             QJsonObject({{"WORKSPACE_DIR", workspace()}, {"LANG", "C.UTF-8"}}));
    QCOMPARE(m_second.runCount(), 0);
    QCOMPARE(result.output, QByteArray("first line\nsecond \xff\x00 part", 25) + "last words\n");
    QCOMPARE(result.errorOutput, QByteArray("warning\r\nmore\n"));
    QCOMPARE(recorder.outputChunks.join(), result.output);
    QCOMPARE(recorder.errorChunks.join(), result.errorOutput);
    QVERIFY(!result.crashed);
    QCOMPARE(result.exitCode, 3);
    QVERIFY(!succeeded(result));
    QCOMPARE(m_messages, QStringList("[$] 3\t" + command.join(' ')));

    // Every run asks anew for the workspace and the containers.
    const QString otherWorkspace = scratchFolder() + "/other workspace";
    QVERIFY(QDir().mkpath(otherWorkspace));
    Kam::Internal::KamSettings::setWorkspaceLocation(otherWorkspace);
    setRunCommands({m_second.runCommand(), m_container.runCommand()});
    runInBuildContainer(recorder.handler(), {}, command);
    Kam::Internal::KamSettings::setWorkspaceLocation({});
    QCOMPARE(m_container.runCount(), 1);
    QCOMPARE(m_second.environment(1), QJsonObject({{"WORKSPACE_DIR", otherWorkspace}}));
    QCOMPARE(QFileInfo(m_second.record(1).value("workingDirectory").toString()).canonicalFilePath(),
             QFileInfo(otherWorkspace).canonicalFilePath());
}

// The handler is called, with nothing new, on any event: it can answer what it was busy with, and
// all of its answer reaches the tool.
void tst_ToolExec::unrelatedEventLetsTheHandlerAnswer()
{
    m_container.setScript({"out Two questions?\\n", "read", "read", "out thanks\\n"});
    bool woken = false;
    int answers = 0;
    RecordingHandler recorder;
    recorder.reply = [&](const QByteArray &output, QByteArray &input) {
        if (output.contains("questions")) {
            QMetaObject::invokeMethod(
                this, [&woken] { woken = true; }, Qt::QueuedConnection);
        } else if (woken && !answers && output.isEmpty() && recorder.errorChunks.last().isEmpty()) {
            ++answers;
            input = "first answer\nsecond answer\n";
        }
        return true;
    };
    const RunResult result = runInBuildContainer(recorder.handler(), {}, {"", "openssl"});

    QCOMPARE(answers, 1);
    QCOMPARE(m_container.list(1, "input"), QStringList({"first answer", "second answer"}));
    QCOMPARE(result.output, QByteArray("Two questions?\nthanks\n"));
    QVERIFY(succeeded(result));
}

void tst_ToolExec::failedStartIsAFailure_data()
{
    QTest::addColumn<QString>("runCommand");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("missing program")
        << "/nonexistent/run-command" << -1 << QByteArray("/nonexistent/run-command")
        << QStringList("[$] -1\t pkgseal dump");
    // No command was run, so none is echoed.
    QTest::newRow("no build container")
        << "none" << 1 << QByteArray("Build containers not found!") << QStringList();
}

// The reason why nothing ran reaches the handler as error output.
void tst_ToolExec::failedStartIsAFailure()
{
    QFETCH(QString, runCommand);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, reason);
    QFETCH(QStringList, messages);

    setRunCommands(runCommand == "none" ? QStringList() : QStringList(runCommand));

    RecordingHandler recorder;
    const RunResult result = runInBuildContainer(recorder.handler(), {}, {"", "pkgseal", "dump"});

    QVERIFY(!succeeded(result));
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.errorOutput.contains(reason), result.errorOutput.constData());
    QVERIFY(result.output.isEmpty());
    QCOMPARE(m_container.runCount(), 0);
    QCOMPARE(recorder.errorChunks, QList<QByteArray>{result.errorOutput + '\n'});
    QCOMPARE(m_messages, messages);
}

void tst_ToolExec::linesPublishedAndPromptsAnswered_data()
{
    // The chunks of standard output and standard error that reach the tool together.
    QTest::addColumn<QByteArrayList>("output");
    QTest::addColumn<QByteArrayList>("error");
    // The pass phrases typed in turn; an empty one cancels the dialog.
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QStringList>("prompts");
    QTest::addColumn<QStringList>("pane");

    const QByteArrayList none;
    QTest::newRow("mixed line ends, last line without end")
        << QByteArrayList{"a\r\nb\n\nc"} << none << QStringList() << QStringList()
        << QStringList({"[I]\ta", "[I]\tb", "[I]\tc"});
    QTest::newRow("invalid utf-8")
        << QByteArrayList{"x\xffy\n"} << none << QStringList() << QStringList()
        << QStringList(QString("[I]\tx") + QChar(0xfffd) + "y");
    QTest::newRow("prompt in lower case or after blanks")
        << none << QByteArrayList{"enter pass phrase:\n  Enter pass phrase:"} << QStringList()
        << QStringList() << QStringList({"[E]\tenter pass phrase:", "[E]\t  Enter pass phrase:"});
    QTest::newRow("line and line end split across chunks")
        << QByteArrayList{"first li", "", "ne\r", "\nsec", "ond"} << none << QStringList()
        << QStringList() << QStringList({"[I]\tfirst line", "[I]\tsecond"});
    QTest::newRow("letter split across chunks")
        << none << QByteArrayList{"Gr\xc3", "\xbc\xc3\x9f", "e\n"} << QStringList() << QStringList()
        << QStringList(QString::fromUtf8("[E]\tGrüße"));
    QTest::newRow("pkgseal prompt")
        << QByteArrayList{"before\nEnter passphrase for binaries key: "} << none
        << QStringList(QString::fromUtf8("s3cret Grüße"))
        << QStringList("Enter passphrase for binaries key: ") << QStringList("[I]\tbefore");
    QTest::newRow("two prompts in one chunk")
        << QByteArrayList{"before\n"}
        << QByteArrayList{"Enter PEM pass phrase:\nVerifying - Enter PEM pass phrase:\n"}
        << QStringList({"new 1", "new 2"})
        << QStringList({"Enter PEM pass phrase:", "Verifying - Enter PEM pass phrase:"})
        << QStringList("[I]\tbefore");
    // The tool is stopped: no further prompt is asked, but every line it wrote is published.
    QTest::newRow("cancelled prompt stops the rest")
        << QByteArrayList{"first\nEnter pass phrase:\nlast\n", ""}
        << QByteArrayList{"error line\nEnter PEM pass phrase:"} << QStringList("")
        << QStringList("Enter pass phrase:")
        << QStringList({"[I]\tfirst", "[I]\tlast", "[E]\terror line"});
}

void tst_ToolExec::linesPublishedAndPromptsAnswered()
{
    QFETCH(QByteArrayList, output);
    QFETCH(QByteArrayList, error);
    QFETCH(QStringList, answers);
    QFETCH(QStringList, prompts);
    QFETCH(QStringList, pane);
    QList<PassPhraseAnswerer::Action> actions;
    QByteArray expectedInput;
    for (const QString &answer : answers) {
        actions << (answer.isEmpty() ? PassPhraseAnswerer::cancel()
                                     : PassPhraseAnswerer::typeAndConfirm(answer));
        if (!answer.isEmpty())
            expectedInput += answer.toUtf8() + '\n';
    }
    // A dialog that no row expects is cancelled: it shows among the prompts.
    PassPhraseAnswerer answerer(actions);

    LineTool tool;
    QByteArray input;
    bool goesOn = true;
    for (int i = 0; i < std::max(output.size(), error.size()); ++i)
        goesOn = tool.processOutput(output.value(i), error.value(i), input);
    tool.publishPendingLines();

    QCOMPARE(answerer.prompts(), prompts);
    QCOMPARE(input, expectedInput);
    QCOMPARE(goesOn, !answers.contains(QString()));
    QCOMPARE(m_messages, pane);
}

// The prompt is shown as the tool wrote it and the pass phrase is masked; what no tool could
// take (no text, a line break) is refused with the dialog left open. Blanks alone are valid.
void tst_ToolExec::dialogShowsThePromptAndRefusesWhatNoToolTakes()
{
    const QString prompt = "Enter passphrase for <b>binaries</b> key: ";
    PassPhraseAnswerer answerer({[&](PasswordDialogPrivate *dialog) {
        const auto promptLabel = dialog->findChild<QLabel *>("promptLabel");
        QLineEdit *field = PassPhraseAnswerer::field(dialog);
        QCOMPARE(promptLabel->text(), prompt);
        QCOMPARE(promptLabel->textFormat(), Qt::PlainText);
        QVERIFY(dialog->focusWidget() == field);
        QVERIFY(!dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
        QTest::keyClicks(field, "visible?");
        QCOMPARE(field->displayText().size(), 8);
        QVERIFY(!field->displayText().contains("visible"));

        for (const QString &refused : {"", "pass\nword", "pass\rword"}) {
            field->setText(refused);
            PassPhraseAnswerer::press(dialog, QDialogButtonBox::Ok);
            QLabel *errorLabel = PassPhraseAnswerer::errorLabel(dialog);
            QCOMPARE(errorLabel->text(),
                     QString(refused.isEmpty() ? "Password can't be empty"
                                               : "Password contains invalid newline characters"));
            QVERIFY(errorLabel->isVisible() && dialog->isVisible());
            QCOMPARE(field->text(), refused);
        }
        field->setText("   ");
        PassPhraseAnswerer::press(dialog, QDialogButtonBox::Ok);
    }});
    bool ok = false;
    QCOMPARE(getPassword(prompt, &ok), QString("   "));
    QVERIFY(ok);
}

QStringList tst_ToolExec::configurationFiles() const
{
    return QDir(workspace()).entryList({".csr_*"}, QDir::Files | QDir::Hidden);
}

// An empty file, standing for a key.
static void writeFile(const QString &fileName)
{
    if (!QFile(fileName).open(QIODevice::WriteOnly))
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

// A build engine's openssl, with the gost engine loaded by the containers' configuration.
static QProcessEnvironment gostEnvironment()
{
    QProcessEnvironment environment;
    environment.insert("OPENSSL_CONF", TestIde::binDir() + "/kelvara-openssl.cnf");
    return environment;
}

void tst_ToolExec::pkgsealRuns_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<KeySet>("keys");
    QTest::addColumn<int>("firstExitCode");
    QTest::addColumn<QStringList>("runs");

    const KeySet pairs{"cli.key", "cli.crt", "dev.crt", "dev.key", ""};
    const QString developer = "pkgseal sign -k dev.key -c dev.crt a.rpm b.rpm";
    QTest::newRow("sign, developer")
        << "sign" << KeySet{"", "", "dev.crt", "dev.key", "ca.pem"} << 0 << QStringList(developer);
    QTest::newRow("sign, developer and client")
        << "sign" << pairs << 0
        << QStringList({developer, "pkgseal sign -k cli.key -c cli.crt a.rpm b.rpm"});
    QTest::newRow("sign, client key only")
        << "sign" << KeySet{"cli.key", "", "dev.crt", "dev.key", ""} << 0 << QStringList(developer);
    QTest::newRow("sign, developer signature failed")
        << "sign" << pairs << 4 << QStringList(developer);
    QTest::newRow("verify with the default bundle")
        << "verify" << pairs << 0 << QStringList("pkgseal verify a.rpm b.rpm");
    QTest::newRow("verify with a bundle")
        << "verify" << KeySet{"", "", "", "", "/ws/ca.pem"} << 0
        << QStringList("pkgseal verify --root-cert /ws/ca.pem a.rpm b.rpm");
    QTest::newRow("remove") << "remove" << pairs << 0 << QStringList("pkgseal delete a.rpm b.rpm");
}

// A second, client, signature follows only a developer signature made, with a whole client pair.
void tst_ToolExec::pkgsealRuns()
{
    QFETCH(QString, operation);
    QFETCH(KeySet, keys);
    QFETCH(int, firstExitCode);
    QFETCH(QStringList, runs);
    m_container.setScript("1", {"out first\\n", QString("exit %1").arg(firstExitCode)});
    m_container.setScript("2", {"out second\\n"});
    const QStringList packages{"a.rpm", "b.rpm"};

    Pkgseal tool;
    const RunResult result = operation == "sign"     ? tool.sign(packages, keys)
                             : operation == "verify" ? tool.verify(packages, keys)
                                                     : tool.removeSignature(packages);

    QCOMPARE(m_container.commandLines(), runs);
    QCOMPARE(result.exitCode, firstExitCode);
    QCOMPARE(result.output, QByteArray(runs.size() == 1 ? "first\n" : "second\n"));
}

void tst_ToolExec::cancel_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<bool>("cancelInDialog");
    QTest::addColumn<QStringList>("lines");

    // A cancelled tool stops with all that its run command started.
    QTest::newRow("cancel while its prompt is open")
        << QStringList{"child", "out before\\n", "err Enter pass phrase for k.pem:", "read"} << true
        << QStringList("before");
    QTest::newRow("tool ends while its prompt is open")
        << QStringList{"out before\\n",
                       "err Enter pass phrase:",
                       "await dialog",
                       "out last words\\n",
                       "err gave up",
                       "exit 2"}
        << false << QStringList({"before", "last words", "gave up"});
}

void tst_ToolExec::cancel()
{
    QFETCH(QStringList, script);
    QFETCH(bool, cancelInDialog);
    QFETCH(QStringList, lines);
    m_container.setScript(script);

    Pkgseal tool;
    QStringList published;
    auto publish = [&published](const QString &line) { published << line; };
    connect(&tool, &SignTool::addOutput, this, publish);
    connect(&tool, &SignTool::addError, this, publish);
    bool dialogLeftOpen = false;
    bool toolEndedFirst = true;
    PassPhraseAnswerer answerer({[&](PasswordDialogPrivate *dialog) {
        if (cancelInDialog) {
            tool.cancel();
            dialogLeftOpen = dialog->isVisible();
            if (dialogLeftOpen)
                PassPhraseAnswerer::press(dialog, QDialogButtonBox::Cancel);
        } else {
            m_container.release("dialog");
            toolEndedFirst = QTest::qWaitFor([this] { return m_container.hasEnded(1); }, 30000);
            PassPhraseAnswerer::typeAndConfirm("late")(dialog);
        }
    }});
    const RunResult result = tool.dump({"p.rpm"});

    QCOMPARE(published, lines);
    QVERIFY(!dialogLeftOpen && toolEndedFirst);
    QCOMPARE(tool.wasCancelled(), cancelInDialog);
    QVERIFY(!succeeded(result));
    if (cancelInDialog)
        QTRY_VERIFY_WITH_TIMEOUT(m_container.childHasEnded(1), 30000);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_container.list(1, "input").isEmpty());

    // The next operation, failing before it runs anything, was not cancelled.
    tool.generateRequest(request("Acme\tCorp", inWorkspace("r.csr"), inWorkspace("k.pem")));
    QVERIFY(!tool.wasCancelled());
}

// A failed request leaves no configuration behind; a failed key generation makes no request.
void tst_ToolExec::failedRequestLeavesNoConfiguration()
{
    const RequestParameters parameters = request("Acme", inWorkspace("r.csr"), inWorkspace("k.pem"));
    m_container.setScript({"err unable to load key\\n", "exit 1"});
    writeFile(inWorkspace("k.pem"));

    Pkgseal tool;
    QVERIFY(!succeeded(tool.generateRequest(parameters)));
    QCOMPARE(configurationFiles(), QStringList());
    QVERIFY(QFile::remove(inWorkspace("k.pem")));
    QVERIFY(!succeeded(tool.generateRequest(parameters)));
    QCOMPARE(m_container.runCount(), 2);
}

void tst_ToolExec::requestRefusedBeforeAnyRun_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QString>("reason");
    QTest::newRow("line feed in the name") << "Acme\n[ v3_usr ]"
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
void tst_ToolExec::requestRefusedBeforeAnyRun()
{
    QFETCH(QString, name);
    QFETCH(QString, workspace);
    QFETCH(QString, reason);
    const QString key = scratchFolder() + "/k.pem";
    writeFile(key);
    const QString workspaceFolder = m_sdk->configuration().workspace;
    if (workspace == "missing")
        Kam::Internal::KamSettings::setWorkspaceLocation(scratchFolder() + "/missing");
    if (workspace == "none")
        m_sdk->configuration().workspace.clear();
    QVERIFY(m_sdk->save());
    const QStringList rootFiles = QDir("/").entryList({".csr_*"}, QDir::Files | QDir::Hidden);

    Pkgseal tool;
    const RunResult result = tool.generateRequest(request(name, scratchFolder() + "/r.csr", key));
    Kam::Internal::KamSettings::setWorkspaceLocation({});
    m_sdk->configuration().workspace = workspaceFolder;
    QVERIFY(m_sdk->save());

    QCOMPARE(result.exitCode, -1);
    QCOMPARE(m_container.runCount(), 0);
    QCOMPARE(m_messages.size(), 2);
    QCOMPARE(m_messages.first(), QString("[E]\tFiled to generate CSR"));
    QVERIFY2(m_messages.last().startsWith("[E]\t") && m_messages.last().contains(reason),
             qPrintable(m_messages.last()));
    QCOMPARE(configurationFiles(), QStringList());
    QCOMPARE(QDir("/").entryList({".csr_*"}, QDir::Files | QDir::Hidden), rootFiles);
}

// Links planted at every name that a clock-based scheme could give within the next ten seconds
// lead outside the workspace: the configuration goes into a file of its own all the same.
void tst_ToolExec::configurationNeverWrittenThroughAPlantedLink()
{
    const QString target = scratchFolder() + "/planted-target";
    const QString folder = workspace();
    const QTime now = QTime::currentTime();
    for (int second = 0; second < 10; ++second) {
        const QString minuteAndSecond = now.addSecs(second).toString("mmss");
        for (int millisecond = 0; millisecond < 1000; ++millisecond) {
            const QString name = QString("/.csr_%1%2.conf").arg(minuteAndSecond).arg(millisecond);
            QVERIFY(QFile::link(target, folder + name));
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
        QCOMPARE(written.absolutePath(), QDir::cleanPath(folder));
        QCOMPARE(written.permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }
    QVERIFY(first.fileName() != second.fileName());
}

void tst_ToolExec::assertNoSecretLeft(const QString &secret)
{
    QCOMPARE(m_messages.filter(secret), QStringList());
    QCOMPARE(debugLog.filter(secret), QStringList());
    QSettings().sync();
    QCOMPARE(filesContaining(m_ide->settingsPath(), secret.toUtf8()), QStringList());
    QCOMPARE(filesContaining(workspace(), secret.toUtf8()), QStringList());
}

void tst_ToolExec::realRequest_data()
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
void tst_ToolExec::realRequest()
{
    QFETCH(QString, name);
    QFETCH(KeyAlgorithm, algorithm);
    QFETCH(bool, encrypt);
    m_container.setScript({"exec"}); // the tools of the host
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

QTEST_MAIN(tst_ToolExec)

#include "tst_toolexec.moc"
