// How the plug-in runs its tools in the build container: the runner, the output and prompt
// handling of the sign tools, and what Pkgseal asks of pkgseal and openssl.

#include "passphraseanswerer.h"
#include "toolexectestcase.h"

#include <passworddialogprivate.h>
#include <pkgseal.h>
#include <runinbuildcontainer.h>
#include <toolcommands.h>

#include <kelvara/kamsettings.h>
#include <testide.h>
#include <testsdk.h>

#include <QDialogButtonBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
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

// The operations are Pkgseal's; here only the output handling of the base counts.
class LineTool : public SignTool
{
public:
    using SignTool::processOutput;
    using SignTool::processStream;
    using SignTool::publishPendingLines;

    RunResult sign(const QStringList &, const KeySet &) override { return {}; }
    RunResult removeSignature(const QStringList &) override { return {}; }
    RunResult verify(const QStringList &, const KeySet &) override { return {}; }
    RunResult dump(const QStringList &) override { return {}; }
    RunResult generateRequest(const RequestParameters &) override { return {}; }
};

// What one dialog showed while a test answered it.
struct DialogObservation
{
    QString errorText;
    bool errorVisible = false;
    bool stillOpen = false;
    QString textAfterRefusal;
};

} // namespace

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

class tst_ToolExec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void argumentsArriveUnchangedInTheFirstContainer();
    void workspaceAndEnvironment();
    void outputInChunks();
    void unrelatedEventLetsTheHandlerAnswer();
    void failedStartIsAFailure_data();
    void failedStartIsAFailure();

    void linesArePublished_data();
    void linesArePublished();
    void promptsAreAnswered_data();
    void promptsAreAnswered();
    void cancelStopsTheRest();
    void dialogRefusesAndStaysOpen_data();
    void dialogRefusesAndStaysOpen();
    void dialogShowsThePromptAndMasksTheField();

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
    ScriptedContainer &second() { return m_case->container(1); }
    QStringList published(QSignalSpy &spy) const;
    QString workspace() const { return Kam::Internal::KamSettings::workspaceLocation(); }
    QString inWorkspace(const QString &name) const { return workspace() + '/' + name; }
    QStringList configurationFiles() const;
    QProcessEnvironment gostEnvironment() const;
    void assertNoSecretLeft(const QString &secret);

    std::unique_ptr<ToolExecTestCase> m_case;
};

void tst_ToolExec::initTestCase()
{
    m_case = std::make_unique<ToolExecTestCase>(2);
    previousMessageHandler = qInstallMessageHandler(recordMessage);
}

void tst_ToolExec::cleanupTestCase()
{
    qInstallMessageHandler(previousMessageHandler);
    m_case.reset();
}

void tst_ToolExec::init()
{
    m_case->reset();
    QDir(workspace()).removeRecursively();
    QDir().mkpath(workspace());
}

void tst_ToolExec::argumentsArriveUnchangedInTheFirstContainer()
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
    RecordingHandler recorder;
    QVERIFY(succeeded(runInBuildContainer(recorder.handler(), {}, command)));

    QCOMPARE(container().runCount(), 1);
    QCOMPARE(second().runCount(), 0);
    QCOMPARE(container().arguments(1), command.mid(1));
    QCOMPARE(m_case->messages(), QStringList("[$] 0\t" + command.join(' ')));

    m_case->setRunCommands({second().runCommand(), container().runCommand()});
    runInBuildContainer(recorder.handler(), {}, command);
    QCOMPARE(second().runCount(), 1);
    QCOMPARE(container().runCount(), 1);
}

void tst_ToolExec::workspaceAndEnvironment()
{
    const QString workspace = Kam::Internal::KamSettings::workspaceLocation();
    QProcessEnvironment environment;
    environment.insert("WORKSPACE_DIR", "/somewhere/else");
    environment.insert("LANG", "C.UTF-8");
    RecordingHandler recorder;
    runInBuildContainer(recorder.handler(), environment, {"", "pkgseal"});
    runInBuildContainer(recorder.handler(), {}, {"", "pkgseal"});

    QCOMPARE(QFileInfo(container().record(1).value("workingDirectory").toString())
                 .canonicalFilePath(),
             QFileInfo(workspace).canonicalFilePath());
    QCOMPARE(container().environmentValue(1, "WORKSPACE_DIR"), workspace);
    QCOMPARE(container().environmentValue(1, "LANG"), QString("C.UTF-8"));
    QCOMPARE(container().environmentKeys(1).size(), 2);
    QCOMPARE(container().environmentKeys(2), QStringList("WORKSPACE_DIR"));

    // Every run asks for the workspace anew.
    const QString otherWorkspace = m_case->scratchFolder() + "/other workspace";
    QVERIFY(QDir().mkpath(otherWorkspace));
    Kam::Internal::KamSettings::setWorkspaceLocation(otherWorkspace);
    runInBuildContainer(recorder.handler(), {}, {"", "pkgseal"});
    Kam::Internal::KamSettings::setWorkspaceLocation({});
    QCOMPARE(container().environmentValue(3, "WORKSPACE_DIR"), otherWorkspace);
    QCOMPARE(QFileInfo(container().record(3).value("workingDirectory").toString())
                 .canonicalFilePath(),
             QFileInfo(otherWorkspace).canonicalFilePath());
}

void tst_ToolExec::outputInChunks()
{
    container().setScript({"out first line\\n",
                           "pause 100",
                           "err warning\\r\\n",
                           "pause 100",
                           "out second \\xff\\x00 part",
                           "pause 100",
                           "err more\\n",
                           "out last words\\n",
                           "exit 3"});
    RecordingHandler recorder;
    const RunResult result = runInBuildContainer(recorder.handler(), {}, {"", "pkgseal", "dump"});

    QCOMPARE(result.output, QByteArray("first line\nsecond \xff\x00 part", 25) + "last words\n");
    QCOMPARE(result.errorOutput, QByteArray("warning\r\nmore\n"));
    QCOMPARE(recorder.outputChunks.join(), result.output);
    QCOMPARE(recorder.errorChunks.join(), result.errorOutput);
    QVERIFY(!result.crashed);
    QCOMPARE(result.exitCode, 3);
    QVERIFY(!succeeded(result));
    QCOMPARE(m_case->messages(), QStringList("[$] 3\t pkgseal dump"));
}

// The handler is called, with nothing new, on any event: it can answer what it was busy with, and
// all of its answer reaches the tool.
void tst_ToolExec::unrelatedEventLetsTheHandlerAnswer()
{
    container().setScript({"out Two questions?\\n", "read", "read", "out thanks\\n"});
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
    QCOMPARE(container().input(1), QStringList({"first answer", "second answer"}));
    QCOMPARE(result.output, QByteArray("Two questions?\nthanks\n"));
    QVERIFY(succeeded(result));
}

void tst_ToolExec::failedStartIsAFailure_data()
{
    QTest::addColumn<QString>("runCommand");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QStringList>("messages");

    const QStringList echoed("[$] -1\t pkgseal dump");
    QTest::newRow("missing program")
        << "/nonexistent/run-command" << -1 << QByteArray("/nonexistent/run-command") << echoed;
    QTest::newRow("not executable") << "plain file" << -1 << QByteArray("not-executable") << echoed;
    QTest::newRow("missing workspace")
        << QString() << -1 << QByteArray("run-container-1") << echoed;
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

    if (runCommand == "plain file") {
        runCommand = m_case->scratchFolder() + "/not-executable";
        QFile file(runCommand);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    } else if (runCommand.isEmpty()) {
        runCommand = container().runCommand();
        Kam::Internal::KamSettings::setWorkspaceLocation(m_case->scratchFolder() + "/missing");
    }
    m_case->setRunCommands(runCommand == "none" ? QStringList() : QStringList(runCommand));

    RecordingHandler recorder;
    const RunResult result = runInBuildContainer(recorder.handler(), {}, {"", "pkgseal", "dump"});
    Kam::Internal::KamSettings::setWorkspaceLocation({});

    QVERIFY(!succeeded(result));
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY2(result.errorOutput.contains(reason), result.errorOutput.constData());
    QVERIFY(result.output.isEmpty());
    QCOMPARE(container().runCount(), 0);
    QCOMPARE(recorder.errorChunks, QList<QByteArray>{result.errorOutput + '\n'});
    QCOMPARE(m_case->messages(), messages);
}

QStringList tst_ToolExec::published(QSignalSpy &spy) const
{
    QStringList lines;
    for (const QList<QVariant> &arguments : spy)
        lines << arguments.first().toString();
    return lines;
}

void tst_ToolExec::linesArePublished_data()
{
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<bool>("isError");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("mixed line ends, last line without end")
        << QByteArrayList{"a\r\nb\n\nc"} << false << QStringList({"a", "b", "c"});
    QTest::newRow("error lines") << QByteArrayList{"error: bad key\rsecond\n"} << true
                                 << QStringList({"error: bad key", "second"});
    QTest::newRow("invalid utf-8")
        << QByteArrayList{"x\xffy\n"} << false << QStringList(QString("x") + QChar(0xfffd) + "y");
    QTest::newRow("prompt in lower case or after blanks")
        << QByteArrayList{"enter pass phrase:\n  Enter pass phrase:"} << true
        << QStringList({"enter pass phrase:", "  Enter pass phrase:"});
    QTest::newRow("line and line end split across chunks")
        << QByteArrayList{"first li", "", "ne\r", "\nsec", "ond"} << false
        << QStringList({"first line", "second"});
    QTest::newRow("letter split across chunks") << QByteArrayList{"Gr\xc3", "\xbc\xc3\x9f", "e\n"}
                                                << true << QStringList(QString::fromUtf8("Grüße"));
}

void tst_ToolExec::linesArePublished()
{
    QFETCH(QByteArrayList, chunks);
    QFETCH(bool, isError);
    QFETCH(QStringList, lines);

    LineTool tool;
    QSignalSpy outputSpy(&tool, &SignTool::addOutput);
    QSignalSpy errorSpy(&tool, &SignTool::addError);
    QByteArray input;
    PassPhraseAnswerer answerer({});

    for (const QByteArray &chunk : chunks)
        QVERIFY(tool.processStream(chunk, isError, input));
    tool.publishPendingLines();

    QVERIFY(input.isEmpty());
    QVERIFY(answerer.prompts().isEmpty());
    QCOMPARE(published(isError ? errorSpy : outputSpy), lines);
    QCOMPARE((isError ? outputSpy : errorSpy).size(), 0);
    QStringList paneLines;
    for (const QString &line : lines)
        paneLines << (isError ? "[E]\t" : "[I]\t") + line;
    QCOMPARE(m_case->messages(), paneLines);
}

void tst_ToolExec::promptsAreAnswered_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QByteArray>("error");
    QTest::addColumn<QStringList>("prompts");

    QTest::newRow("pkgseal") << QByteArray("before\nEnter passphrase for binaries key: ")
                             << QByteArray() << QStringList("Enter passphrase for binaries key: ");
    QTest::newRow("key file") << QByteArray("before")
                              << QByteArray("Enter pass phrase for /ws/k.pem:")
                              << QStringList("Enter pass phrase for /ws/k.pem:");
    QTest::newRow("two prompts in one chunk")
        << QByteArray("before\n")
        << QByteArray("Enter PEM pass phrase:\nVerifying - Enter PEM pass phrase:\n")
        << QStringList({"Enter PEM pass phrase:", "Verifying - Enter PEM pass phrase:"});
}

void tst_ToolExec::promptsAreAnswered()
{
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);
    QFETCH(QStringList, prompts);

    LineTool tool;
    QSignalSpy outputSpy(&tool, &SignTool::addOutput);
    QSignalSpy errorSpy(&tool, &SignTool::addError);
    QList<PassPhraseAnswerer::Action> answers;
    QByteArray expectedInput;
    for (int i = 0; i < prompts.size(); ++i) {
        const QString passPhrase = QString::fromUtf8("s3cret Grüße %1").arg(i);
        answers << PassPhraseAnswerer::typeAndConfirm(passPhrase);
        expectedInput += passPhrase.toUtf8() + '\n';
    }
    PassPhraseAnswerer answerer(answers);
    QByteArray input;

    QVERIFY(tool.processOutput(output, error, input));
    tool.publishPendingLines();

    QCOMPARE(answerer.prompts(), prompts);
    QCOMPARE(input, expectedInput);
    QCOMPARE(published(outputSpy), QStringList("before"));
    QCOMPARE(errorSpy.size(), 0);
    QCOMPARE(m_case->messages(), QStringList("[I]\tbefore"));
}

void tst_ToolExec::cancelStopsTheRest()
{
    LineTool tool;
    QSignalSpy outputSpy(&tool, &SignTool::addOutput);
    QSignalSpy errorSpy(&tool, &SignTool::addError);
    PassPhraseAnswerer answerer({PassPhraseAnswerer::cancel()});
    QByteArray input;

    // The tool is stopped: no further prompt is asked, but every line it wrote is published.
    QVERIFY(!tool.processOutput("first\nEnter pass phrase:\nlast\n",
                                "error line\nEnter PEM pass phrase:",
                                input));

    QCOMPARE(answerer.prompts(), QStringList("Enter pass phrase:"));
    QVERIFY(input.isEmpty());
    QCOMPARE(published(outputSpy), QStringList({"first", "last"}));
    QCOMPARE(published(errorSpy), QStringList("error line"));
    QCOMPARE(m_case->messages(), QStringList({"[I]\tfirst", "[I]\tlast", "[E]\terror line"}));
    QVERIFY(!tool.processOutput({}, {}, input));
}

void tst_ToolExec::dialogRefusesAndStaysOpen_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    QTest::newRow("empty") << QString() << "Password can't be empty";
    QTest::newRow("line feed") << "pass\nword"
                               << "Password contains invalid newline characters";
    QTest::newRow("carriage return") << "pass\rword"
                                     << "Password contains invalid newline characters";
}

void tst_ToolExec::dialogRefusesAndStaysOpen()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    DialogObservation seen;
    PassPhraseAnswerer answerer({[&](PasswordDialogPrivate *dialog) {
        PassPhraseAnswerer::field(dialog)->setText(text);
        PassPhraseAnswerer::press(dialog, QDialogButtonBox::Ok);
        QLabel *errorLabel = PassPhraseAnswerer::errorLabel(dialog);
        seen = {errorLabel->text(),
                errorLabel->isVisible(),
                dialog->isVisible(),
                PassPhraseAnswerer::field(dialog)->text()};
        // Blanks alone are a valid pass phrase.
        PassPhraseAnswerer::field(dialog)->setText("   ");
        PassPhraseAnswerer::press(dialog, QDialogButtonBox::Ok);
    }});
    bool ok = false;
    const QString passPhrase = getPassword("Enter pass phrase:", &ok);

    QCOMPARE(seen.errorText, message);
    QVERIFY(seen.errorVisible);
    QVERIFY(seen.stillOpen);
    QCOMPARE(seen.textAfterRefusal, text);
    QVERIFY(ok);
    QCOMPARE(passPhrase, QString("   "));
}

void tst_ToolExec::dialogShowsThePromptAndMasksTheField()
{
    const QString prompt = "Enter passphrase for <b>binaries</b> key: ";
    struct
    {
        QString label;
        Qt::TextFormat format = Qt::AutoText;
        QLineEdit::EchoMode echoMode = QLineEdit::Normal;
        QString displayText;
        bool focused = false;
        bool helpButton = true;
        QWidget *parent = nullptr;
    } seen;
    PassPhraseAnswerer answerer({[&](PasswordDialogPrivate *dialog) {
        QLineEdit *field = PassPhraseAnswerer::field(dialog);
        QTest::keyClicks(field, "visible?");
        seen.label = dialog->findChild<QLabel *>("promptLabel")->text();
        seen.format = dialog->findChild<QLabel *>("promptLabel")->textFormat();
        seen.echoMode = field->echoMode();
        seen.displayText = field->displayText();
        seen.focused = dialog->focusWidget() == field;
        seen.helpButton = dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint);
        seen.parent = dialog->parentWidget();
        PassPhraseAnswerer::press(dialog, QDialogButtonBox::Ok);
    }});
    bool ok = false;
    QCOMPARE(getPassword(prompt, &ok), QString("visible?"));

    QCOMPARE(seen.label, prompt);
    QCOMPARE(seen.format, Qt::PlainText);
    QCOMPARE(seen.echoMode, QLineEdit::Password);
    QCOMPARE(seen.displayText.size(), 8);
    QVERIFY(!seen.displayText.contains("visible"));
    QVERIFY(seen.focused);
    QVERIFY(!seen.helpButton);
    QVERIFY(!seen.parent);
}

QStringList tst_ToolExec::configurationFiles() const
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
QProcessEnvironment tst_ToolExec::gostEnvironment() const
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

void tst_ToolExec::signOnceOrTwice_data()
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
void tst_ToolExec::signOnceOrTwice()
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

void tst_ToolExec::verifyAndRemove_data()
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

void tst_ToolExec::verifyAndRemove()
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

void tst_ToolExec::cancel_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<Stop>("stop");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("cancelled");

    // A cancelled tool stops with all that its run command started.
    const QStringList prompt{"child",
                             "out before\\n",
                             "err Enter pass phrase for k.pem:",
                             "read",
                             "exit 0"};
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

void tst_ToolExec::cancel()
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
    if (cancelled)
        QTRY_VERIFY_WITH_TIMEOUT(container().childHasEnded(1), 30000);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(container().input(1).isEmpty());

    // The next operation, failing before it runs anything, was not cancelled.
    tool.generateRequest(request("Acme\tCorp", inWorkspace("r.csr"), inWorkspace("k.pem")));
    QVERIFY(!tool.wasCancelled());
}

void tst_ToolExec::configurationRemovedWhateverHappens_data()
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

void tst_ToolExec::configurationRemovedWhateverHappens()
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

void tst_ToolExec::requestRefusedBeforeAnyRun_data()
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
void tst_ToolExec::requestRefusedBeforeAnyRun()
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
void tst_ToolExec::configurationNeverWrittenThroughAPlantedLink()
{
    const QString target = m_case->scratchFolder() + "/planted-target";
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
    for (const QString &message : m_case->messages())
        QVERIFY2(!message.contains(secret), qPrintable(message));
    for (const QString &message : debugLog)
        QVERIFY2(!message.contains(secret), qPrintable(message));
    QSettings().sync();
    QCOMPARE(filesContaining(m_case->ide().settingsPath(), secret.toUtf8()), QStringList());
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

QTEST_MAIN(tst_ToolExec)

#include "tst_toolexec.moc"
