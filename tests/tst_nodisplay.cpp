// SPDX-License-Identifier: GPL-3.0-or-later
// The program started where it cannot reach an X server or a Wayland
// compositor: it names the cause in a line or two and ends with status 1,
// Qt's command-line options given to it in vain.

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

namespace {

// A display number that no X server on the machine listens on, by path or
// abstract socket: other checks run X servers of their own meanwhile.
QString freeDisplay()
{
    QFile sockets(QStringLiteral("/proc/net/unix"));
    const QByteArray listening = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
    int number = 77;
    while (listening.contains(QByteArray("/tmp/.X11-unix/X") + QByteArray::number(number) + '\n'))
        ++number;
    return QStringLiteral(":%1").arg(number);
}

} // namespace

class TestNoDisplay : public QObject {
    Q_OBJECT

private slots:
    void withoutADisplayNamesTheCauseAndFails_data();
    void withoutADisplayNamesTheCauseAndFails();
};

void TestNoDisplay::withoutADisplayNamesTheCauseAndFails_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("causes");

    // Qt's own options are no way around it: -platform and -display are
    // not read.
    const QStringList qtOptions{"-platform", "offscreen", "-display", ":0"};
    const QString display = freeDisplay();
    // clang-format off
    QTest::newRow("no DISPLAY")
        << QStringList{"QT_QPA_PLATFORM=xcb"} << qtOptions
        << QStringList{"Keine X-Anzeige angegeben (DISPLAY ist nicht gesetzt)."};
    QTest::newRow("no X server at DISPLAY")
        << QStringList{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display} << qtOptions
        << QStringList{"Keine Verbindung zur X-Anzeige „" + display + "“."};
    QTest::newRow("no Wayland compositor")
        << QStringList{"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=fehlt", "XDG_RUNTIME_DIR=/tmp"} << qtOptions
        << QStringList{"Keine Verbindung zum Wayland-Compositor „/tmp/fehlt“: No such file or directory."};
    QTest::newRow("neither")
        << QStringList{"QT_QPA_PLATFORM=wayland;xcb", "WAYLAND_DISPLAY=/tmp/fehlt", "DISPLAY=" + display}
        << QStringList{}
        << QStringList{"Keine Verbindung zum Wayland-Compositor „/tmp/fehlt“: No such file or directory.",
                       "Keine Verbindung zur X-Anzeige „" + display + "“."};
    QTest::newRow("unknown platform plugin")
        << QStringList{"QT_QPA_PLATFORM=keins"} << qtOptions
        << QStringList{"Das Qt-Plattformmodul „keins“ ist nicht installiert."};
    // clang-format on
}

void TestNoDisplay::withoutADisplayNamesTheCauseAndFails()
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

QTEST_GUILESS_MAIN(TestNoDisplay)
#include "tst_nodisplay.moc"
