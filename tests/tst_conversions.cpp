// SPDX-License-Identifier: GPL-3.0-or-later
#include "components/Conversions.h"
#include "components/Errors.h"

#include "SuiteMain.h"

#include <QtTest>

#include <limits>

// Pins down which texts StrToInt reads, which it refuses and with what message, and how IntToStr
// writes a number. Accepted and refused texts sit in separate tables, because a refusal is checked
// through the exception and its wording. A last test sends numbers through both functions and
// expects them back unchanged.
class TestConversions : public QObject {
    Q_OBJECT

private slots:
    void readsIntegers_data();
    void readsIntegers();
    void refusesText_data();
    void refusesText();
    void writesDecimal_data();
    void writesDecimal();
    void writesWhatItReads();
};

void TestConversions::readsIntegers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("value");

    // clang-format off
    QTest::newRow("zero") << QByteArray("0") << 0;
    QTest::newRow("digits") << QByteArray("12") << 12;
    QTest::newRow("leading spaces") << QByteArray("   12") << 12;
    QTest::newRow("plus") << QByteArray("+12") << 12;
    QTest::newRow("minus") << QByteArray("-12") << -12;
    QTest::newRow("spaces then sign") << QByteArray("  -7") << -7;
    QTest::newRow("leading zeros") << QByteArray("007") << 7;
    // Leading zeros do not count towards the range, so the length of the text alone is no reason
    // to refuse it.
    QTest::newRow("many leading zeros") << QByteArray("0000000000000000000042") << 42;
    QTest::newRow("minus zero") << QByteArray("-0") << 0;
    QTest::newRow("largest") << QByteArray("2147483647") << std::numeric_limits<int>::max();
    // The digits alone are one more than the largest int, so the range check has to take the sign
    // into account.
    QTest::newRow("smallest") << QByteArray("-2147483648") << std::numeric_limits<int>::min();
    QTest::newRow("smallest, leading zeros") << QByteArray("-0002147483648") << std::numeric_limits<int>::min();
    // 1 times 16 plus 10 is 26; the next four rows give the same value with the other prefixes.
    QTest::newRow("dollar") << QByteArray("$1A") << 26;
    QTest::newRow("0x") << QByteArray("0x1a") << 26;
    QTest::newRow("0X") << QByteArray("0X1a") << 26;
    QTest::newRow("x") << QByteArray("x1A") << 26;
    QTest::newRow("X") << QByteArray("X1a") << 26;
    QTest::newRow("hex, mixed case") << QByteArray("$aBcDeF") << 0xABCDEF;
    QTest::newRow("hex, leading zeros") << QByteArray("$0000000000FF") << 255;
    // Up to eight hex digits are taken as a 32-bit pattern, so all ones mean -1. Decimal text gets
    // no such reading: 2147483648 is refused below.
    QTest::newRow("hex, all ones") << QByteArray("$FFFFFFFF") << -1;
    QTest::newRow("hex, sign bit") << QByteArray("$80000000") << std::numeric_limits<int>::min();
    QTest::newRow("hex, largest positive") << QByteArray("$7FFFFFFF") << std::numeric_limits<int>::max();
    QTest::newRow("hex, minus one") << QByteArray("-$1") << -1;
    // The pattern is read first and negated afterwards: all ones are -1, and minus -1 is 1.
    QTest::newRow("hex, minus all ones") << QByteArray("-$FFFFFFFF") << 1;
    // Negating the smallest int gives the same pattern again. In plain int arithmetic that would
    // overflow, which C++ leaves undefined.
    QTest::newRow("hex, minus sign bit") << QByteArray("-$80000000") << std::numeric_limits<int>::min();
    QTest::newRow("hex, plus and spaces") << QByteArray("  +0x10") << 16;
    // clang-format on
}

void TestConversions::readsIntegers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, value);
    QCOMPARE(StrToInt(text.toStdString()), value);
}

void TestConversions::refusesText_data()
{
    QTest::addColumn<QByteArray>("text");

    // clang-format off
    QTest::newRow("empty") << QByteArray("");
    QTest::newRow("only spaces") << QByteArray("   ");
    // Spaces are skipped only in front of the number, so one behind it makes the text invalid.
    QTest::newRow("trailing space") << QByteArray("12 ");
    // Only the space character is skipped, not other white space.
    QTest::newRow("tab before") << QByteArray("\t12");
    QTest::newRow("space after sign") << QByteArray("- 12");
    QTest::newRow("lone minus") << QByteArray("-");
    QTest::newRow("lone plus") << QByteArray("+");
    QTest::newRow("two signs") << QByteArray("+-12");
    QTest::newRow("two minus") << QByteArray("--12");
    QTest::newRow("sign after digits") << QByteArray("12-");
    QTest::newRow("decimal point") << QByteArray("1.5");
    QTest::newRow("decimal comma") << QByteArray("1,5");
    QTest::newRow("fraction bar") << QByteArray("1/2");
    QTest::newRow("digit grouping") << QByteArray("1 000");
    QTest::newRow("letter") << QByteArray("12a");
    QTest::newRow("hex digits without prefix") << QByteArray("1A");
    QTest::newRow("one past largest") << QByteArray("2147483648");
    QTest::newRow("one past smallest") << QByteArray("-2147483649");
    // In 32 bits this would wrap to 1410065408, which is positive, so a check for a changed sign
    // would not notice it.
    QTest::newRow("eleven digits") << QByteArray("10000000000");
    // This is 2 to the power of 32 plus 1 and would wrap to 1.
    QTest::newRow("wraps to a small number") << QByteArray("4294967297");
    QTest::newRow("lone dollar") << QByteArray("$");
    QTest::newRow("lone 0x") << QByteArray("0x");
    QTest::newRow("lone x") << QByteArray("x");
    QTest::newRow("minus and prefix") << QByteArray("-$");
    // The ninth digit lies outside 32 bits; dropping it would leave 0.
    QTest::newRow("nine hex digits") << QByteArray("$100000000");
    QTest::newRow("nine hex digits, all ones") << QByteArray("$FFFFFFFFF");
    QTest::newRow("hex letter past F") << QByteArray("$1G");
    // A prefix counts only at the start of the number, so after one zero the x is just a wrong
    // character.
    QTest::newRow("prefix after zero digits") << QByteArray("00x1");
    QTest::newRow("two prefixes") << QByteArray("$0x1");
    QTest::newRow("sign after prefix") << QByteArray("$-1");
    QTest::newRow("space after prefix") << QByteArray("$ 1");
    // C2 A0 is the UTF-8 form of the non-breaking space. The literal is split so that the digits
    // do not join the hex escape.
    QTest::newRow("non-breaking space") << QByteArray("\xc2\xa0" "12");
    QTest::newRow("full-width digit") << QByteArray("\xef\xbc\x91");
    // The length of 3 keeps the NUL and the 2; without it the array would end at the NUL and hold
    // a valid "1". The split stops the 2 from joining the octal escape.
    QTest::newRow("NUL inside") << QByteArray("1\0" "2", 3);
    QTest::newRow("percent directive") << QByteArray("%s%d%n");
    // clang-format on
}

void TestConversions::refusesText()
{
    QFETCH(QByteArray, text);
    const std::string input = text.toStdString();
    try {
        StrToInt(input);
        // Without this line an accepted text would pass unnoticed, since the only comparison is in
        // the handler.
        QFAIL("StrToInt accepted the text");
    } catch (const EConvertError& error) {
        // The text must come back unchanged, with its spaces, NUL and percent signs. The message
        // has no final period here; ErrorBoxText adds it for display.
        QCOMPARE(error.Message(), "'" + input + "' ist kein gültiger Integerwert");
    }
}

void TestConversions::writesDecimal_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("text");

    // clang-format off
    QTest::newRow("zero") << 0 << QByteArray("0");
    QTest::newRow("positive") << 42 << QByteArray("42");
    QTest::newRow("negative") << -6 << QByteArray("-6");
    QTest::newRow("largest") << std::numeric_limits<int>::max() << QByteArray("2147483647");
    // This value has no positive counterpart in int, so it cannot be written by negating it first.
    QTest::newRow("smallest") << std::numeric_limits<int>::min() << QByteArray("-2147483648");
    // clang-format on
}

void TestConversions::writesDecimal()
{
    QFETCH(int, value);
    QFETCH(QByteArray, text);
    QCOMPARE(QByteArray::fromStdString(IntToStr(value)), text);
}

void TestConversions::writesWhatItReads()
{
    // Both ends of the range are included, because there a mistake in sign or overflow would show
    // first.
    for (const std::int32_t value : {std::numeric_limits<std::int32_t>::min(), -1000000007, -1, 0, 1, 65536,
                                     std::numeric_limits<std::int32_t>::max()})
        QCOMPARE(StrToInt(IntToStr(value)), value);
}

BRUCH_GUILESS_TEST_MAIN(TestConversions)
#include "tst_conversions.moc"
