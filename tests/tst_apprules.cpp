// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/AppRules.h"
#include "components/FileNames.h"

#include "SuiteMain.h"

#include <QtTest>

// Table-driven checks of four rules that need no window: the title made from a program path, the
// final period of an error text, the show state at start, and the recognition of a lost display
// connection. Each slot with a name ending in _data fills a table, and Qt Test runs the slot of
// the same name once per row. The rows share no state, so one can be added or removed without
// touching the others.
class TestAppRules : public QObject {
    Q_OBJECT

private slots:
    void titleFromExePath_data();
    void titleFromExePath();
    void errorBoxText_data();
    void errorBoxText();
    void startupShowState_data();
    void startupShowState();
    void displayConnectionLoss_data();
    void displayConnectionLoss();
};

void TestAppRules::titleFromExePath_data()
{
    // Kept as bytes because a Linux path need not be valid UTF-8, and a QString column would
    // already have decoded it.
    QTest::addColumn<QByteArray>("path"); // the bytes the system gives
    QTest::addColumn<QString>("title");

    // One slash and 700 times 7 bytes give 4,901, so a path buffer of 4,096 bytes would lose the
    // file name at the end.
    const QByteArray deep = QByteArray("/").append(QByteArray("ordner/").repeated(700)); // 4,901 bytes
    // clang-format off
    QTest::newRow("upper case") << QByteArray("/opt/CALC.EXE") << "Calc";
    // The first letter is kept as it is, not raised; only the letters after it are lowered.
    QTest::newRow("lower case") << QByteArray("/opt/calc.exe") << "calc";
    // The name is cut at its first period, not its last, so OLD goes as well.
    QTest::newRow("two periods") << QByteArray("/opt/FRACTIONS.OLD.EXE") << "Fractions";
    QTest::newRow("no period") << QByteArray("/usr/bin/bruchrechner") << "bruchrechner";
    // The folders have to go before the search for a period, or the cut would fall inside "a.b".
    QTest::newRow("period in a folder") << QByteArray("/home/a.b/v1.2/BruchRechner") << "Bruchrechner";
    QTest::newRow("bare name") << QByteArray("Rechner.bin") << "Rechner";
    QTest::newRow("UTF-8 umlauts") << QByteArray("/opt/ÄRGER.EXE") << "Ärger";
    QTest::newRow("Latin-1 byte in the name") << QByteArray("/opt/\xC4RGER.EXE") << "Ärger";
    QTest::newRow("Latin-1 byte in a folder") << QByteArray("/h\xF6" "he/CALC.EXE") << "Calc";
    // The fallback works byte by byte: C3 84 is read as UTF-8, while the lone C4 becomes Ä from
    // Latin-1 and is then lowered.
    QTest::newRow("UTF-8 and Latin-1 mixed") << QByteArray("/opt/\xC3\x84R\xC4.EXE") << "Ärä";
    QTest::newRow("cut UTF-8 sequence") << QByteArray("/opt/X\xE2\x82") << QString::fromUtf8("Xâ\u0082");
    // C0 AF is an overlong form of the slash. It must not act as a separator, so both bytes are
    // read as Latin-1. The literal is split because the A would otherwise count as a hex digit of
    // the escape.
    QTest::newRow("overlong UTF-8") << QByteArray("/opt/\xC0\xAF" "A") << QString::fromUtf8("À¯a");
    QTest::newRow("encoded surrogate") << QByteArray("/opt/\xED\xA0\x80") << QString::fromUtf8("í\u00a0\u0080");
    QTest::newRow("over 4,096 bytes") << deep + "LONGER.EXE" << "Longer";
    // The cut at the first period leaves nothing, and an empty title is the accepted result.
    QTest::newRow("leading period") << QByteArray("/opt/.hidden") << "";
    QTest::newRow("only periods") << QByteArray("/opt/...") << "";
    QTest::newRow("empty") << QByteArray("") << "";
    QTest::newRow("spaces") << QByteArray("/opt/ CALC RECHNER.EXE") << " calc rechner";
    QTest::newRow("digit first") << QByteArray("/opt/1ABC.EXE") << "1abc";
    // This first character takes two UTF-16 units, which must stay together while BC is lowered.
    QTest::newRow("first character outside the BMP") << QByteArray("/opt/\U0001D400BC") << "\U0001D400bc";
    QTest::newRow("backslash is no separator here") << QByteArray("/opt/A\\B.EXE") << "A\\b";
    // clang-format on
}

void TestAppRules::titleFromExePath()
{
    QFETCH(QByteArray, path);
    QFETCH(QString, title);
    // The length is passed along, so the decoder sees the exact bytes of the row. Decoding comes
    // first, since the title rule works on characters.
    QCOMPARE(TitleFromExePath(DecodeFileName(std::string_view(path.constData(), std::size_t(path.size())))), title);
}

void TestAppRules::errorBoxText_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("shown");

    // clang-format off
    QTest::newRow("letter") << QByteArray("abc") << QByteArray("abc.");
    QTest::newRow("digit") << QByteArray("Fehler 7") << QByteArray("Fehler 7.");
    // The slash is 2F and the period 2E. In these rows a period is added when the last byte is
    // above 2E, and left off for the marks at or below it.
    QTest::newRow("slash, just after the period") << QByteArray("a/") << QByteArray("a/.");
    QTest::newRow("period") << QByteArray("Ende.") << QByteArray("Ende.");
    QTest::newRow("exclamation mark") << QByteArray("Halt!") << QByteArray("Halt!");
    QTest::newRow("closing parenthesis") << QByteArray("(x)") << QByteArray("(x)");
    QTest::newRow("apostrophe") << QByteArray("'x'") << QByteArray("'x'");
    QTest::newRow("hyphen") << QByteArray("a-") << QByteArray("a-");
    QTest::newRow("space") << QByteArray("a ") << QByteArray("a ");
    // The last byte of ä in UTF-8 is A4. Compared as a signed char it would be negative and the
    // period would be missing.
    QTest::newRow("umlaut") << QByteArray("Zähler ä") << QByteArray("Zähler ä.");
    // There is no last byte to look at, so nothing is added.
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
    // Command 2 still gives a normal window; of the commands here only 7 gives a minimised one.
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
    // Only a negative number stands for no command; 0 is passed on as a real value.
    QCOMPARE(StartupShowState(command < 0 ? std::nullopt : std::optional<int>(command)), state);
}

void TestAppRules::displayConnectionLoss_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("loss");

    // Qt 6.4's and 6.8's lines, and others that must not end the program.
    // clang-format off
    QTest::newRow("X11") << "The X11 connection broke (error 1). Did the X11 server die?" << true;
    QTest::newRow("X11, with cause") << "The X11 connection broke: I/O error (code 1)" << true;
    QTest::newRow("Wayland") << "The Wayland connection broke. Did the Wayland compositor die?" << true;
    QTest::newRow("Wayland, error") << "The Wayland connection experienced a fatal error: Protocol error" << true;
    QTest::newRow("Wayland, blocking read")
        << "The Wayland connection broke during blocking read event. Did the Wayland compositor die?" << true;
    QTest::newRow("no X server at start") << "could not connect to display :77" << false;
    QTest::newRow("plugin warning") << "This plugin does not support propagateSizeHints()" << false;
    // The words have to open the message. A user can type them into a box, and the conversion
    // error then quotes them after an apostrophe.
    QTest::newRow("quoted") << "'The X11 connection broke' ist kein gültiger Integerwert." << false;
    // clang-format on
}

void TestAppRules::displayConnectionLoss()
{
    QFETCH(QString, message);
    QFETCH(bool, loss);
    QCOMPARE(IsDisplayConnectionLoss(message), loss);
}

BRUCH_GUILESS_TEST_MAIN(TestAppRules)
#include "tst_apprules.moc"
