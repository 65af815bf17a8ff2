// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppRules.h"

#include <QtTest>

class TestAppRules : public QObject {
    Q_OBJECT

private slots:
    void titleFromExePath_data();
    void titleFromExePath();
    void errorBoxText_data();
    void errorBoxText();
    void startupShowState_data();
    void startupShowState();
};

void TestAppRules::titleFromExePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    // clang-format off
    QTest::newRow("upper case") << "/opt/CALC.EXE" << "Calc";
    QTest::newRow("lower case") << "/opt/calc.exe" << "calc";
    QTest::newRow("two periods") << "/opt/FRACTIONS.OLD.EXE" << "Fractions";
    QTest::newRow("no period") << "/usr/bin/bruchrechner" << "bruchrechner";
    QTest::newRow("period in a folder") << "/home/a.b/v1.2/BruchRechner" << "Bruchrechner";
    QTest::newRow("bare name") << "Rechner.bin" << "Rechner";
    QTest::newRow("starts with a period") << "/opt/.hidden" << "";
    QTest::newRow("umlauts") << "/opt/ÄRGER.EXE" << "Ärger";
    QTest::newRow("first character outside the BMP") << "/opt/\U0001D400BC" << "\U0001D400bc";
    QTest::newRow("backslash is no separator here") << "/opt/A\\B.EXE" << "A\\b";
    // clang-format on
}

void TestAppRules::titleFromExePath()
{
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(TitleFromExePath(path), title);
}

void TestAppRules::errorBoxText_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");

    // clang-format off
    QTest::newRow("letter") << QByteArray("abc") << QByteArray("abc.");
    QTest::newRow("digit") << QByteArray("Fehler 7") << QByteArray("Fehler 7.");
    QTest::newRow("slash, just after the period") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("period") << QByteArray("Ende.") << QByteArray("Ende.");
    QTest::newRow("exclamation mark") << QByteArray("Halt!") << QByteArray("Halt!");
    QTest::newRow("closing parenthesis") << QByteArray("(x)") << QByteArray("(x)");
    QTest::newRow("apostrophe") << QByteArray("'x'") << QByteArray("'x'");
    QTest::newRow("hyphen") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("space") << QByteArray("a ") << QByteArray("a ");
    QTest::newRow("umlaut") << QByteArray("Zähler ä") << QByteArray("Zähler ä.");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
    QTest::newRow("conversion message")
        << QByteArray("'1.5' ist kein gültiger Integerwert") << QByteArray("'1.5' ist kein gültiger Integerwert.");
    // clang-format on
}

void TestAppRules::errorBoxText()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, shown);
    QCOMPARE(QByteArray::fromStdString(ErrorBoxText(message.toStdString())), shown);
}

void TestAppRules::startupShowState_data()
{
    QTest::addColumn<int>("command"); // -1: none passed
    QTest::addColumn<TShowState>("state");

    // clang-format off
    QTest::newRow("none") << -1 << TShowState::Normal;
    QTest::newRow("hide") << 0 << TShowState::Normal;
    QTest::newRow("normal") << 1 << TShowState::Normal;
    QTest::newRow("minimised") << 2 << TShowState::Normal;
    QTest::newRow("maximised") << 3 << TShowState::Maximized;
    QTest::newRow("minimised, inactive") << 7 << TShowState::Minimized;
    QTest::newRow("default") << 10 << TShowState::Normal;
    // clang-format on
}

void TestAppRules::startupShowState()
{
    QFETCH(int, command);
    QFETCH(TShowState, state);
    QCOMPARE(StartupShowState(command < 0 ? std::nullopt : std::optional<int>(command)), state);
}

QTEST_GUILESS_MAIN(TestAppRules)
#include "tst_apprules.moc"
