// SPDX-License-Identifier: GPL-3.0-or-later
// The entry sequence as the program runs it: create the main form, run the
// loop, end it with "Beenden" or the close box; the show command.

#include "TestSupport.h"

#include <QStyle>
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
    void looksAsTheSystemsOwnProgramsDo();
};

void TestShell::initTestCase()
{
    Application->CreateForm(Form1);
    QCOMPARE(Application->MainForm(), Form1);
    QCOMPARE(Form1->windowTitle(), QString("Form1"));
    QCOMPARE(Form1->windowIconText(), QString(BRUCH_SUITE_PROGRAM)); // the application's title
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
    QCOMPARE(Application->Title(), QString(BRUCH_SUITE_PROGRAM));
    QCOMPARE(QCoreApplication::applicationName(), QString(BRUCH_SUITE_PROGRAM));
    QVERIFY(QGuiApplication::applicationDisplayName() == QCoreApplication::applicationName()); // not set
    // Qt saw no command line but the program's name.
    QCOMPARE(QCoreApplication::arguments(), QStringList{BRUCH_SUITE_PROGRAM});
}

void TestShell::looksAsTheSystemsOwnProgramsDo()
{
    // On Windows, Windows' own style (Windows 11's, or Vista's on Windows
    // 10), which the program carries in; elsewhere the platform's choice.
    if (QGuiApplication::platformName() != "windows")
        QSKIP("Windows' styles are Windows' alone");
    QVERIFY2(QStringList({"windows11", "windowsvista"}).contains(QApplication::style()->name()),
             qPrintable(QApplication::style()->name()));
}

BRUCH_TEST_MAIN(TestShell)
#include "tst_shell.moc"
