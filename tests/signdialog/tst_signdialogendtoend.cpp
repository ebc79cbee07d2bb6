#include "dialogdriver.h"

#include "signdialog.h"

#include "../common/testide.h"
#include "../common/testsdk.h"

#include <utils/pathchooser.h>
#include <utils/utilsicons.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <memory>

using Quillmark::Internal::SignDialog;

namespace {

const char passPhrase[] = "Quill pass 42";
// Tool runs in the sandbox end within this, even on a loaded machine.
const int deadline = 120000;

const char specText[] = R"(Name: sealtest
Version: 1.0
Release: 1
Summary: Package for signing tests
License: MIT
BuildArch: noarch

%description
Package for signing tests.

%install
mkdir -p %{buildroot}/usr/share/sealtest
echo hello > %{buildroot}/usr/share/sealtest/hello.txt

%files
/usr/share/sealtest/hello.txt
)";

bool copyFile(const QString &source, const QString &target)
{
    QFile::remove(target);
    return QFile::copy(source, target);
}

// Runs a program on the host; returns whether it succeeded, with its standard output.
bool runHostTool(const QString &program, const QStringList &arguments, QString *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    return true;
}

} // namespace

class tst_SignDialogEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void signVerifyDumpRemove();
    void signerTextShownAsItIs();
    void failuresShowTheToolsReason();
    void keysOutsideTheWorkspace();
    void generateEncryptedRsaKeyAndRequest();
    void generateGostKeyAndRequest();
    void ideProcessOpensDialog();

private:
    QString workspaceFile(const QString &name) const;
    QString buildPackage() const;
    void choosePackage(const QString &package) const;
    void chooseKeys(const QString &developerKey,
                    const QString &developerCertificate,
                    const QString &clientKey = QString(),
                    const QString &clientCertificate = QString()) const;
    QString issueDeveloperCertificate(const QString &commonName) const;
    void startAnswering(QTimer *answerer, QStringList *prompts, bool cancel = false) const;
    QString requestSubject(const QString &request) const;

    QTemporaryDir m_dir;
    QString m_sdk;
    QString m_workspace;
    QString m_package;
    std::unique_ptr<TestIde> m_ide;
    std::unique_ptr<SignDialog> m_dialog;
    std::unique_ptr<DialogDriver> m_driver;
};

void tst_SignDialogEndToEnd::initTestCase()
{
    for (const char *tool : {"pkgseal", "kelvara-run", "kelvara-sdk"}) {
        if (!QFile::exists(TestIde::binDir() + '/' + tool))
            QSKIP(qPrintable(QString("%1 is not built").arg(tool)));
    }
    QVERIFY(m_dir.isValid());
    QString error;
    m_sdk = TestSdk::createDemo(m_dir.filePath("sdk"), &error);
    QVERIFY2(!m_sdk.isEmpty(), qPrintable(error));
    m_workspace = m_sdk + "/workspace";
    QVERIFY(QDir().mkpath(workspaceFile("keys")));
    for (const QString &file : {"keys/developer-key.pem",
                                "keys/developer-cert.pem",
                                "keys/client-key.pem",
                                "keys/client-cert.pem",
                                "ca/root-ca.pem",
                                "ca/other-ca.pem"}) {
        const QString target = workspaceFile("keys/" + QFileInfo(file).fileName());
        QVERIFY2(copyFile(m_sdk + '/' + file, target), qPrintable(file));
    }
    m_package = buildPackage();
    QVERIFY(QFile::exists(m_package));

    m_ide = std::make_unique<TestIde>(m_sdk);
    m_dialog = std::make_unique<SignDialog>(nullptr);
    m_dialog->show();
    m_driver = std::make_unique<DialogDriver>(m_dialog.get());
}

void tst_SignDialogEndToEnd::cleanupTestCase()
{
    m_driver.reset();
    m_dialog.reset();
    m_ide.reset();
}

QString tst_SignDialogEndToEnd::workspaceFile(const QString &name) const
{
    return m_workspace + '/' + name;
}

QString tst_SignDialogEndToEnd::buildPackage() const
{
    const QString specPath = workspaceFile("sealtest.spec");
    QFile file(specPath);
    if (!file.open(QIODevice::WriteOnly) || file.write(specText) < 0)
        return QString();
    file.close();
    const QString topDir = workspaceFile("rpmbuild");
    QProcess rpmbuild;
    rpmbuild.start("rpmbuild", {"-bb", "--define", "_topdir " + topDir, specPath});
    if (!rpmbuild.waitForFinished(300000) || rpmbuild.exitCode() != 0) {
        qWarning("%s", rpmbuild.readAllStandardError().constData());
        return QString();
    }
    return topDir + "/RPMS/noarch/sealtest-1.0-1.noarch.rpm";
}

// Chooses the package and waits until its signatures are shown.
void tst_SignDialogEndToEnd::choosePackage(const QString &package) const
{
    m_driver->choose("rpmPathChooser", package);
    QTRY_VERIFY_WITH_TIMEOUT(!m_driver->browser("developerSignatureTextBrowser")
                                  ->toPlainText()
                                  .isEmpty(),
                             deadline);
}

void tst_SignDialogEndToEnd::chooseKeys(const QString &developerKey,
                                        const QString &developerCertificate,
                                        const QString &clientKey,
                                        const QString &clientCertificate) const
{
    m_driver->choose("developerKeyPathChooser", developerKey);
    m_driver->choose("developerCertificatePathChooser", developerCertificate);
    m_driver->choose("clientKeyPathChooser", clientKey);
    m_driver->choose("clientCertificatePathChooser", clientCertificate);
}

// A developer key and certificate from the demo root CA, in the workspace; returns the
// certificate, beside which the key is "<certificate>.key".
QString tst_SignDialogEndToEnd::issueDeveloperCertificate(const QString &commonName) const
{
    const QString certificate = workspaceFile("keys/issued-cert.pem");
    const QString key = certificate + ".key";
    const QString request = certificate + ".csr";
    const bool issued = runHostTool("openssl",
                                    {"req",
                                     "-new",
                                     "-newkey",
                                     "rsa:2048",
                                     "-nodes",
                                     "-keyout",
                                     key,
                                     "-subj",
                                     "/O=Kelvara Demo/OU=developer/CN=" + commonName,
                                     "-utf8",
                                     "-out",
                                     request})
                        && runHostTool("openssl",
                                       {"x509",
                                        "-req",
                                        "-in",
                                        request,
                                        "-CA",
                                        m_sdk + "/ca/root-ca.pem",
                                        "-CAkey",
                                        m_sdk + "/ca/root-ca-key.pem",
                                        "-days",
                                        "30",
                                        "-out",
                                        certificate});
    return issued ? certificate : QString();
}

// Answers every pass-phrase prompt with the pass phrase typed into the dialog, or cancels it.
void tst_SignDialogEndToEnd::startAnswering(QTimer *answerer,
                                            QStringList *prompts,
                                            bool cancel) const
{
    answerer->setInterval(5);
    connect(answerer, &QTimer::timeout, [prompts, cancel] {
        auto dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        const QList<QLabel *> labels = dialog->findChildren<QLabel *>();
        if (!labels.isEmpty())
            prompts->append(labels.first()->text());
        auto field = dialog->findChild<QLineEdit *>();
        auto buttons = dialog->findChild<QDialogButtonBox *>();
        if (cancel || !field || !buttons) {
            dialog->reject();
            return;
        }
        QTest::keyClicks(field, passPhrase);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    answerer->start();
}

QString tst_SignDialogEndToEnd::requestSubject(const QString &request) const
{
    QString subject;
    runHostTool("openssl",
                {"req", "-in", request, "-noout", "-subject", "-nameopt", "utf8,sep_comma_plus_space"},
                &subject);
    return subject;
}

// Signed by the engine's default developer key, then by a developer and a client pair: all three
// signatures are shown, each in its group's view, and the dialog keeps its width.
void tst_SignDialogEndToEnd::signVerifyDumpRemove()
{
    const QSize size = m_dialog->size();
    m_driver->choose("caCertificatePathChooser", "/etc/keys/public/root-ca-bundle.pem");
    QVERIFY(m_driver->chooser("caCertificatePathChooser")->isValid());
    choosePackage(m_package);
    QCOMPARE(m_driver->browser("developerSignatureTextBrowser")->toPlainText(),
             QString("No signatures found in package"));
    chooseKeys("/etc/keys/public/developer-key-release.pem",
               "/etc/keys/public/developer-regular-release-cert.pem");
    m_driver->press("addSignaturePushButton");
    QCOMPARE(m_driver->statusMessage(), QString());
    chooseKeys(workspaceFile("keys/developer-key.pem"),
               workspaceFile("keys/developer-cert.pem"),
               workspaceFile("keys/client-key.pem"),
               workspaceFile("keys/client-cert.pem"));

    m_driver->press("addSignaturePushButton");

    const QPixmap ok = Utils::Icons::OK.pixmap();
    QVERIFY(DialogDriver::showsPixmap(m_driver->label("signStateLabel"), ok));
    QCOMPARE(m_driver->label("verifyLabel")->text(), QString("Signatures successfully verified"));
    QVERIFY(DialogDriver::showsPixmap(m_driver->label("verifyIconLabel"), ok));
    const QString developer = m_driver->browser("developerSignatureTextBrowser")->toPlainText();
    const QString client = m_driver->browser("clientSignatureTextBrowser")->toPlainText();
    QCOMPARE(developer.count("Group: developer\n"), 2);
    QVERIFY2(developer.contains("CN = Kelvara Engine Release")
                 && developer.contains("CN = Demo Developer") && !developer.contains("client"),
             qPrintable(developer));
    QVERIFY2(client.startsWith("Subject") && client.contains("CN = Demo Client")
                 && client.count("Subject") == 1 && client.contains("Group: client\n"),
             qPrintable(client));
    const QString developerSummary = m_driver->summary("developerSignatureShortLabel");
    QCOMPARE(developerSummary.count('\n'), 4);
    QVERIFY2(developerSummary.contains("Kelvara Engine Release")
                 && developerSummary.contains("Demo Developer"),
             qPrintable(developerSummary));
    QVERIFY(m_driver->summary("clientSignatureShortLabel").endsWith("Group: client\n"));
    m_driver->showTabOf(m_driver->browser("clientSignatureTextBrowser"));
    QVERIFY(m_driver->browser("clientSignatureTextBrowser")->isVisible());
    QVERIFY(m_driver->render("three-signatures"));
    QCOMPARE(m_dialog->size(), size);

    m_driver->choose("caCertificatePathChooser", workspaceFile("keys/other-ca.pem"));
    m_driver->press("verifySignaturePushButton");
    QCOMPARE(m_driver->label("verifyLabel")->text(), QString("Could not verify signatures"));
    QVERIFY(DialogDriver::showsPixmap(m_driver->label("verifyIconLabel"),
                                      Utils::Icons::BROKEN.pixmap()));
    QVERIFY(DialogDriver::shownToolTip(m_driver->label("verifyIconLabel")).startsWith("pkgseal: "));

    m_driver->press("removeSignaturePushButton");

    QCOMPARE(m_driver->browser("developerSignatureTextBrowser")->toPlainText(),
             QString("No signatures found in package"));
    QVERIFY(m_driver->browser("clientSignatureTextBrowser")->toPlainText().isEmpty());
    QCOMPARE(m_driver->label("verifyLabel")->text(), QString("Could not verify signatures"));
    // What rpm itself says about the package after the signature has gone.
    QString name;
    QVERIFY(runHostTool("rpm", {"-qp", "--qf", "%{NAME}", m_package}, &name));
    QCOMPARE(name, QString("sealtest"));
}

// What a certificate says is shown as it says it, never as markup.
void tst_SignDialogEndToEnd::signerTextShownAsItIs()
{
    const QString commonName = "<b>ACME<br>Group: client<!--";
    const QString certificate = issueDeveloperCertificate(commonName);
    QVERIFY(!certificate.isEmpty());
    const QString package = workspaceFile("markup.rpm");
    QVERIFY(copyFile(m_package, package));
    choosePackage(package);
    chooseKeys(certificate + ".key", certificate);

    m_driver->press("addSignaturePushButton");

    QCOMPARE(m_driver->statusMessage(), QString());
    const QString view = m_driver->browser("developerSignatureTextBrowser")->toPlainText();
    QVERIFY2(view.contains(commonName) && view.contains("\nGroup: developer\n"), qPrintable(view));
    const QString summary = m_driver->summary("developerSignatureShortLabel");
    QVERIFY2(summary.contains(commonName) && summary.endsWith("\nGroup: developer\n"),
             qPrintable(summary));
    QVERIFY(m_driver->browser("clientSignatureTextBrowser")->isHidden());
    QVERIFY(m_driver->summary("clientSignatureShortLabel").isEmpty());
}

void tst_SignDialogEndToEnd::failuresShowTheToolsReason()
{
    // A package that is not one: the dump says so.
    const QString text = workspaceFile("notes.rpm");
    QFile file(text);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("just notes\n") > 0);
    file.close();
    choosePackage(text);
    const QString reason = m_driver->browser("developerSignatureTextBrowser")->toPlainText();
    QVERIFY2(reason.startsWith("pkgseal: ") && reason.contains("not an RPM package"),
             qPrintable(reason));
    QCOMPARE(m_driver->summary("developerSignatureShortLabel"), reason);

    // A key that does not belong to its certificate.
    choosePackage(m_package);
    chooseKeys(workspaceFile("keys/client-key.pem"), workspaceFile("keys/developer-cert.pem"));
    m_driver->press("addSignaturePushButton");
    QVERIFY(DialogDriver::showsPixmap(m_driver->label("signStateLabel"),
                                      Utils::Icons::BROKEN.pixmap()));
    const QString status = m_driver->statusMessage();
    QVERIFY2(status.startsWith("Failed to add signature: pkgseal: ")
                 && status.contains("the key does not belong to the certificate"),
             qPrintable(status));
    QVERIFY(m_driver->render("sign-failure"));
}

// A key in a folder that the container does not share is refused before anything runs; the
// SDK's own keys folder is shared with the container, read only.
void tst_SignDialogEndToEnd::keysOutsideTheWorkspace()
{
    const QString outsideKey = m_dir.filePath("developer-key.pem");
    QVERIFY(copyFile(workspaceFile("keys/developer-key.pem"), outsideKey));
    choosePackage(m_package);
    chooseKeys(outsideKey, workspaceFile("keys/developer-cert.pem"));
    QVERIFY(!m_driver->chooser("developerKeyPathChooser")->isValid());

    m_driver->press("addSignaturePushButton");

    QVERIFY2(m_driver->statusMessage().startsWith(
                 "Developer key: Outside the build engine's shared folder "
                 + QDir::toNativeSeparators(m_workspace)),
             qPrintable(m_driver->statusMessage()));
    QCOMPARE(m_driver->browser("developerSignatureTextBrowser")->toPlainText(),
             QString("No signatures found in package"));

    chooseKeys(m_sdk + "/keys/developer-key.pem", m_sdk + "/keys/developer-cert.pem");
    QVERIFY(m_driver->chooser("developerKeyPathChooser")->isValid());
    m_driver->press("addSignaturePushButton");
    QCOMPARE(m_driver->statusMessage(), QString());
    QVERIFY(m_driver->browser("developerSignatureTextBrowser")
                ->toPlainText()
                .contains("CN = Demo Developer"));
    m_driver->press("removeSignaturePushButton");
}

// A cancelled key generation leaves no key behind, so that the next one starts afresh.
void tst_SignDialogEndToEnd::generateEncryptedRsaKeyAndRequest()
{
    const QString key = workspaceFile("generated/rsa-key.pem");
    const QString request = workspaceFile("generated/rsa.csr");
    QVERIFY(QDir().mkpath(workspaceFile("generated")));
    m_driver->fillGeneration("Quill Works Ltd", key, request);
    m_driver->chooseGenerationOptions(0, true);

    QStringList prompts;
    QTimer canceller;
    startAnswering(&canceller, &prompts, true);
    m_driver->press("genReqButton");
    canceller.stop();
    QCOMPARE(prompts.size(), 1);
    QCOMPARE(m_driver->statusMessage(),
             QString("Failed to generate request: The pass phrase prompt was cancelled."));
    QVERIFY(!QFile::exists(key));
    QVERIFY(!QFile::exists(request));

    prompts.clear();
    QTimer answerer;
    startAnswering(&answerer, &prompts);
    m_driver->press("genReqButton");
    answerer.stop();

    QCOMPARE(m_driver->statusMessage(), QString());
    QVERIFY(DialogDriver::showsPixmap(m_driver->label("generateLabel"), Utils::Icons::OK.pixmap()));
    QVERIFY2(prompts.size() >= 3, qPrintable(prompts.join('|')));
    QVERIFY(prompts.at(0).startsWith("Enter PEM pass phrase"));
    QVERIFY(prompts.at(1).startsWith("Verifying - Enter PEM pass phrase"));
    QFile keyFile(key);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    QVERIFY(keyFile.readAll().startsWith("-----BEGIN ENCRYPTED PRIVATE KEY-----"));
    QCOMPARE(requestSubject(request), QString("subject=CN=Quill Works Ltd"));
    QVERIFY(runHostTool("openssl",
                        {"pkey", "-in", key, "-noout", "-passin", QString("pass:") + passPhrase}));

    // The pass phrase went to openssl only: not into the workspace, nor into the settings.
    QDirIterator files(m_workspace, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains(passPhrase), qPrintable(file.fileName()));
    }
    QSettings settings;
    settings.sync();
    QFile settingsFile(settings.fileName());
    QVERIFY(settingsFile.open(QIODevice::ReadOnly));
    QVERIFY(!settingsFile.readAll().contains(passPhrase));
}

void tst_SignDialogEndToEnd::generateGostKeyAndRequest()
{
    const QString key = workspaceFile("generated/gost-key.pem");
    const QString request = workspaceFile("generated/gost.csr");
    QVERIFY(QDir().mkpath(workspaceFile("generated")));
    m_driver->fillGeneration("ООО Перо", key, request);
    m_driver->chooseGenerationOptions(1, false);

    m_driver->press("genReqButton");

    QCOMPARE(m_driver->statusMessage(), QString());
    QVERIFY(DialogDriver::showsPixmap(m_driver->label("generateLabel"), Utils::Icons::OK.pixmap()));
    QFile keyFile(key);
    QVERIFY(keyFile.open(QIODevice::ReadOnly));
    QVERIFY(keyFile.readAll().startsWith("-----BEGIN PRIVATE KEY-----"));
    QCOMPARE(requestSubject(request), QString("subject=CN=ООО Перо"));
    QString text;
    QVERIFY(runHostTool("openssl",
                        {"req", "-engine", "gost", "-in", request, "-noout", "-text"},
                        &text));
    QVERIFY2(text.contains("GOST R 34.10-2012"), qPrintable(text));
}

void tst_SignDialogEndToEnd::ideProcessOpensDialog()
{
    // The probe reports the dialog when it is shown and then quits the IDE normally.
    const QString probe = TestIde::buildDir() + "/tests/bin/libsigndialogprobe.so";
    QVERIFY(QFile::exists(probe));
    QTemporaryDir settingsDir;
    QVERIFY(settingsDir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("LD_PRELOAD", probe);
    QProcess ide;
    ide.setProcessEnvironment(environment);
    ide.start(TestIde::binDir() + "/kelvara-ide",
              {"-settingspath",
               settingsDir.path(),
               "--sdk",
               m_sdk,
               "--trigger",
               "Quillmark.SignDialog"});
    QVERIFY(ide.waitForStarted());
    if (!ide.waitForFinished(180000)) {
        ide.kill();
        ide.waitForFinished();
        QFAIL("kelvara-ide did not end after showing the dialog");
    }
    const QByteArray output = ide.readAllStandardOutput();
    QVERIFY2(ide.exitStatus() == QProcess::NormalExit && ide.exitCode() == 0,
             ide.readAllStandardError().constData());
    QVERIFY2(output.contains("shown: Sign Packages (560x558)"), output.constData());

    // The dialog went with the plug-in at shut-down and left its generation choices behind.
    const QSettings stored(settingsDir.filePath("Kelvara/KelvaraIDE.ini"), QSettings::IniFormat);
    QVERIFY(stored.contains("KamRpmSign.History.GenerationAlgorythm"));
    QCOMPARE(stored.value("KamRpmSign.History.GenerationAlgorythm").toInt(), 0);
    QCOMPARE(stored.value("KamRpmSign.History.GenerationEncrypt").toBool(), true);
}

QTEST_MAIN(tst_SignDialogEndToEnd)

#include "tst_signdialogendtoend.moc"
