// SPDX-License-Identifier: GPL-3.0-or-later
// The entry sequence as the program runs it: create the main form, run the
// loop, end it with "Beenden"; and the program started without a display,
// Qt's command-line options given to it in vain.

#include "TestSupport.h"

#include <QProcess>
#include <QTimer>

class TestShell : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void runsUntilTheMainFormCloses_data();
    void runsUntilTheMainFormCloses();
    void mainFormFollowsTheShowCommand_data();
    void mainFormFollowsTheShowCommand();
    void namesTheProgramToTheDesktop();
    void withoutADisplayNamesTheCauseAndFails_data();
    void withoutADisplayNamesTheCauseAndFails();
};

void TestShell::initTestCase()
{
    Application->CreateForm(Form1);
    QCOMPARE(Application->MainForm(), Form1);
    QCOMPARE(Form1->windowTitle(), QString("Form1"));
    QCOMPARE(Form1->windowIconText(), QString("tst_shell")); // the application's title
}

void TestShell::runsUntilTheMainFormCloses_data()
{
    QTest::addColumn<bool>("byCloseBox");
    // clang-format off
    QTest::newRow("Beenden") << false;
    QTest::newRow("close box") << true;
    // clang-format on
}

void TestShell::runsUntilTheMainFormCloses()
{
    QFETCH(bool, byCloseBox);
    TForm1* form = Form1;

    BoxWatcher boxes;
    bool ranInLoop = false;
    QTimer::singleShot(0, form, [&] {
        ranInLoop = Application->Running();
        form->Edit1->setText("3");
        form->Edit2->setText("4");
        form->Edit3->setText("x");
        form->Edit4->setText("5");
        QTest::mouseClick(form->Button4, Qt::LeftButton); // an error box on the way does not end the loop
        form->Edit3->setText("0");
        QTest::mouseClick(form->Button4, Qt::LeftButton);
        if (byCloseBox) {
            form->windowHandle()->close(); // the way a window manager's close request comes in
        } else {
            QTest::mouseClick(form->Button5, Qt::LeftButton);
        }
    });
    Application->Run();

    QVERIFY(ranInLoop);
    QVERIFY(!Application->Running());
    QCOMPARE(boxes.take().size(), 1);
    QCOMPARE(form->Edit5->text(), QString("15"));
    QCOMPARE(form->Edit6->text(), QString("0"));
    QVERIFY(!form->isVisible());
}

void TestShell::mainFormFollowsTheShowCommand_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<Qt::WindowState>("state");
    // clang-format off
    QTest::newRow("maximised") << 3 << Qt::WindowMaximized;
    QTest::newRow("minimised") << 7 << Qt::WindowMinimized;
    QTest::newRow("normal") << 1 << Qt::WindowNoState;
    // clang-format on
}

void TestShell::mainFormFollowsTheShowCommand()
{
    QFETCH(int, command);
    QFETCH(Qt::WindowState, state);
    TForm1* form = Form1;
    form->setWindowState(Qt::WindowNoState);
    Qt::WindowStates seen;
    QTimer::singleShot(0, form, [&] {
        seen = form->windowState();
        form->Close();
    });
    Application->Run(command);
    QCOMPARE(seen, Qt::WindowStates(state));
}

void TestShell::namesTheProgramToTheDesktop()
{
    QCOMPARE(Application->Title(), QString("tst_shell"));
    QCOMPARE(QCoreApplication::applicationName(), QString("tst_shell"));
    QVERIFY(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName()); // not set
    // Qt saw no command line but the program's name.
    QCOMPARE(QCoreApplication::arguments(), QStringList{"tst_shell"});
}

void TestShell::withoutADisplayNamesTheCauseAndFails_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("causes");

    // Qt's own options are no way around it: -platform and -display are
    // not read.
    const QStringList qtOptions{"-platform", "offscreen", "-display", ":0"};
    // clang-format off
    QTest::newRow("no DISPLAY")
        << QStringList{"QT_QPA_PLATFORM=xcb"} << qtOptions
        << QStringList{"Keine X-Anzeige angegeben (DISPLAY ist nicht gesetzt)."};
    QTest::newRow("no X server at DISPLAY")
        << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=:77"} << qtOptions
        << QStringList{"Keine Verbindung zur X-Anzeige „:77“."};
    QTest::newRow("no Wayland compositor")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=fehlt", "XDG_RUNTIME_DIR=/tmp"} << qtOptions
        << QStringList{"Keine Verbindung zum Wayland-Compositor „/tmp/fehlt“: No such file or directory."};
    QTest::newRow("neither")
        << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=/tmp/fehlt", "DISPLAY=:77"} << QStringList{}
        << QStringList{"Keine Verbindung zum Wayland-Compositor „/tmp/fehlt“: No such file or directory.",
                       "Keine Verbindung zur X-Anzeige „:77“."};
    QTest::newRow("unknown platform plugin")
        << QStringList{"QT_QPA_PLATFORM=keins"} << qtOptions
        << QStringList{"Das Qt-Plattformmodul „keins“ ist nicht installiert."};
    // clang-format on
}

void TestShell::withoutADisplayNamesTheCauseAndFails()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, causes);

    QProcess program;
    QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE", "QT_QPA_PLATFORM"})
        settings.remove(name);
    for (const QString& setting : environment)
        settings.insert(setting.section('=', 0, 0), setting.section('=', 1));
    program.setProcessEnvironment(settings);
    program.start(BRUCHRECHNER_EXE, arguments);
    QVERIFY(program.waitForFinished(20000));

    QCOMPARE(program.exitStatus(), QProcess::NormalExit); // no abort, no core dump
    QCOMPARE(program.exitCode(), 1);
    QStringList expected;
    for (const QString& cause : causes)
        expected << "bruchrechner: " + cause;
    QCOMPARE(QString::fromUtf8(program.readAllStandardError()).split('\n', Qt::SkipEmptyParts), expected);
    QVERIFY(program.readAllStandardOutput().isEmpty());
}

BRUCH_TEST_MAIN(TestShell)
#include "tst_shell.moc"
