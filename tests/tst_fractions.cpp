// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "components/Errors.h"

#include <stdexcept>

// Drives the window as a user would: it fills the four entry boxes, clicks an operator and reads
// the two result boxes or the recorded error boxes. The tests cover the arithmetic with its 32-bit
// wrapping, the choice of the box an error names, the state of the window during and after an
// error, and other exceptions that leave a handler. A click that fails opens and closes its box
// before it returns, so boxes->take() can follow at once. It hands over what was recorded since
// the last call, so each step has to collect its own boxes.
class TestFractions : public FormTest {
    Q_OBJECT

private slots:
    void computes_data();
    void computes();
    void reportsTheFirstBadBox_data();
    void reportsTheFirstBadBox();
    void errorBoxIsAModalStopBoxOwnedByTheWindow();
    void windowIsUsableAfterAnError();
    void resultBoxesAreNeverRead();
    void namesHostileTextWhole_data();
    void namesHostileTextWhole();
    void showsForeignExceptionsAndDropsAbort();

private:
    void enter(const QStringList& texts);
    TButton* button(const QString& op) const;
};

// A failed comparison in here marks the test as failed but returns only from this helper; the
// calling test goes on.
void TestFractions::enter(const QStringList& texts)
{
    const QList<TEdit*> edits{form->Edit1, form->Edit2, form->Edit3, form->Edit4};
    for (int i = 0; i < edits.size(); ++i) {
        // Typing adds to what is there, so an earlier entry has to go first.
        edits[i]->clear();
        // A list shorter than four gives empty texts for the rest instead of an index error.
        typeInto(edits[i], texts.value(i));
        QCOMPARE(edits[i]->text(), texts.value(i));
    }
}

TButton* TestFractions::button(const QString& op) const
{
    if (op == "+")
        return form->Button1;
    if (op == "-")
        return form->Button2;
    if (op == "*")
        return form->Button3;
    // Whatever is not one of the three signs above counts as division.
    return form->Button4;
}

void TestFractions::computes_data()
{
    // The first two entries form one fraction and the last two the other: a over b, then c over d.
    QTest::addColumn<QStringList>("entries"); // a, b, c, d
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("numerator");
    QTest::addColumn<QString>("denominator");

    // clang-format off
    QTest::newRow("sum") << QStringList{"1", "2", "1", "3"} << "+" << "5" << "6";
    // 1 times 2 plus 1 times 2 is 4, over 2 times 2. The result stays 4 over 4 and is not
    // shortened to 1.
    QTest::newRow("sum, not reduced") << QStringList{"1", "2", "1", "2"} << "+" << "4" << "4";
    QTest::newRow("difference") << QStringList{"1", "2", "1", "2"} << "-" << "0" << "4";
    QTest::newRow("negative difference") << QStringList{"1", "3", "1", "2"} << "-" << "-1" << "6";
    QTest::newRow("product") << QStringList{"1", "2", "2", "3"} << "*" << "2" << "6";
    // Division multiplies crosswise: 1 times 4 over 2 times 1.
    QTest::newRow("quotient") << QStringList{"1", "2", "1", "4"} << "/" << "4" << "2";
    // 3 times 5 over 4 times 0. No division is carried out, so a zero denominator is a plain
    // result and not an error.
    QTest::newRow("quotient by zero") << QStringList{"3", "4", "0", "5"} << "/" << "15" << "0";
    QTest::newRow("zero denominator") << QStringList{"1", "0", "1", "1"} << "+" << "1" << "0";
    // -1 times -3 plus 1 times 2 is 5, over 2 times -3. The minus sign stays in the denominator.
    QTest::newRow("negatives keep their places") << QStringList{"-1", "2", "1", "-3"} << "+" << "5" << "-6";
    // The entries are read as 26, 2, 26 and 2, so the sum is 52 plus 52 over 4.
    QTest::newRow("hex and spaces") << QStringList{"$1A", "  2", "0x1a", "+2"} << "+" << "104" << "4";
    // 65536 squared is 2 to the power of 32, of which the low 32 bits are 0.
    QTest::newRow("product wraps to zero") << QStringList{"65536", "1", "65536", "1"} << "*" << "0" << "1";
    // One more than the largest int wraps to the smallest.
    QTest::newRow("sum wraps to smallest") << QStringList{"2147483647", "1", "1", "1"} << "+" << "-2147483648" << "1";
    QTest::newRow("difference wraps to largest")
        << QStringList{"-2147483648", "1", "1", "1"} << "-" << "2147483647" << "1";
    QTest::newRow("denominator wraps") << QStringList{"1", "65536", "1", "-65536"} << "/" << "-65536" << "65536";
    // The true product, 2147483648, does not fit and wraps back to the smallest int.
    QTest::newRow("smallest times minus one") << QStringList{"-2147483648", "1", "-1", "1"} << "*" << "-2147483648" << "1";
    // clang-format on
}

void TestFractions::computes()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, op);
    QFETCH(QString, numerator);
    QFETCH(QString, denominator);

    enter(entries);
    QTest::mouseClick(button(op), Qt::LeftButton);
    QCOMPARE(form->Edit5->text(), numerator);
    QCOMPARE(form->Edit6->text(), denominator);
    QCOMPARE(form->Edit1->text(), entries[0]); // the entries stay as typed
}

void TestFractions::reportsTheFirstBadBox_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("named");

    // clang-format off
    QTest::newRow("all empty") << QStringList{"", "", "", ""} << "";
    QTest::newRow("first") << QStringList{"1.5", "2", "1", "3"} << "1.5";
    QTest::newRow("second") << QStringList{"1", "1/2", "1", "3"} << "1/2";
    QTest::newRow("third") << QStringList{"1", "2", "abc", "3"} << "abc";
    // The blank that makes the entry invalid has to appear in the message, or the user could not
    // see the cause.
    QTest::newRow("fourth") << QStringList{"1", "2", "1", "12 "} << "12 ";
    // Reading stops at the first bad box, so "drei" is not mentioned and only one error box
    // appears.
    QTest::newRow("first and third bad") << QStringList{"eins", "2", "drei", "4"} << "eins";
    QTest::newRow("leading blanks kept") << QStringList{"1", "  x", "1", "1"} << "  x";
    QTest::newRow("out of range") << QStringList{"1", "2", "2147483648", "1"} << "2147483648";
    QTest::newRow("umlaut") << QStringList{"1", "2", "1", "Zähler"} << "Zähler";
    // clang-format on
}

void TestFractions::reportsTheFirstBadBox()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, named);

    for (const QString op : {"+", "-", "*", "/"}) {
        enter(entries);
        // Marker texts: if they are still there after the click, the failed calculation wrote
        // neither result.
        form->Edit5->setText("r5");
        form->Edit6->setText("r6");
        QTest::mouseClick(button(op), Qt::LeftButton);

        // Taken inside the loop, so each operator is checked against its own single box.
        const auto shown = boxes->take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, "'" + named + "' ist kein gültiger Integerwert.");
        QCOMPARE(form->Edit5->text(), "r5");
        QCOMPARE(form->Edit6->text(), "r6");
    }
}

void TestFractions::errorBoxIsAModalStopBoxOwnedByTheWindow()
{
    // Nothing has been entered, so Edit1 is empty and the click raises an error.
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    const auto shown = boxes->take();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, Application->Title());
    QCOMPARE(shown[0].title, QString(BRUCH_SUITE_PROGRAM));
    QVERIFY(shown[0].hasStopIcon);
    QCOMPARE(shown[0].buttons, QStringList{"OK"});
    QCOMPARE(shown[0].modality, Qt::ApplicationModal);
    QVERIFY(shown[0].blocksOthers);
    QVERIFY(shown[0].othersDisabled);
    QVERIFY(shown[0].fitsOnScreen);
    QCOMPARE(shown[0].owner.data(), form.get());
    QCOMPARE(shown[0].displayed, shown[0].text); // nothing quoted to isolate
    QVERIFY(form->isEnabled());                  // again, once the box is gone
}

void TestFractions::windowIsUsableAfterAnError()
{
    enter({"1", "2", "x", "3"});
    form->Button1->setFocus();
    // Pressed by key, so the focus that must return is the one set above and not one given by a
    // mouse click.
    QTest::keyClick(form->Button1, Qt::Key_Space);
    QCOMPARE(boxes->take().size(), 1);

    // The focus is back where it was, and the window takes input again.
    BRUCH_TRY_COMPARE(QApplication::activeWindow(), form.get());
    QCOMPARE(QApplication::focusWidget(), form->Button1);
    // Only the bad entry is replaced; the others are still there and give 1/2 plus 1/3, which is 5
    // over 6.
    form->Edit3->clear();
    QTest::keyClicks(form->Edit3, "1");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->Edit5->text(), "5");
    QCOMPARE(form->Edit6->text(), "6");
}

void TestFractions::resultBoxesAreNeverRead()
{
    enter({"1", "2", "1", "3"});
    // StrToInt would refuse both texts, so an error box would open if the result boxes were read.
    // The product 1 times 1 over 2 times 3 replaces them.
    QTest::keyClicks(form->Edit5, "kein Integer");
    QTest::keyClicks(form->Edit6, "x");
    QTest::mouseClick(form->Button3, Qt::LeftButton);
    QCOMPARE(form->Edit5->text(), "1");
    QCOMPARE(form->Edit6->text(), "6");
}

void TestFractions::namesHostileTextWhole_data()
{
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("markup") << QString("<b>7</b>");
    QTest::newRow("image markup") << QString("<img src=x>");
    QTest::newRow("entity") << QString("&lt;1&gt;");
    QTest::newRow("right-to-left") << QString::fromUtf8("\u202e21\u05d0\u0661\u0662");
    QTest::newRow("combining") << QString::fromUtf8("1\u0301\u0308");
    QTest::newRow("emoji") << QString::fromUtf8("\U0001F600\U0001F9EE");
    QTest::newRow("control characters") << QString::fromUtf8("1\x01\x1b[31m\x7f");
    // The length of 3 keeps the NUL and the 2 behind it, and the split keeps that 2 out of the
    // octal escape.
    QTest::newRow("NUL") << QString::fromUtf16(u"1\0" "2", 3);
    // Holds directives for printf and for QString::arg, so the message must not be used as a
    // format string.
    QTest::newRow("format directives") << QString("%s%d%n%1%%");
    QTest::newRow("100000 characters") << QString(100000, u'7');
    // clang-format on
}

void TestFractions::namesHostileTextWhole()
{
    QFETCH(QString, text);
    // The other three boxes hold numbers, so Edit3 is the only one that can be named.
    enter({"1", "2", "1", "3"});
    form->Edit3->setText(text);
    QCOMPARE(form->Edit3->text(), text); // the box takes it all

    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    const qint64 elapsed = clock.elapsed();

    const auto shown = boxes->take();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, "'" + text + "' ist kein gültiger Integerwert.");
    QVERIFY(form->Edit5->text().isEmpty());
    QVERIFY(shown[0].fitsOnScreen);
    // The time is only reported; no limit is set, so a slow machine does not fail the test.
    qInfo("error box shown and dismissed after %lld ms", elapsed);

    // The window goes on.
    form->Edit3->setText("1");
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(form->Edit5->text(), QString("5"));
}

void TestFractions::showsForeignExceptionsAndDropsAbort()
{
    // Errors other than the conversion error take the same way out of a
    // click: a standard exception is shown with its text, EAbort is not.
    form->Button1->OnClick = [](TObject*) { throw std::runtime_error("Speicher voll"); };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    auto shown = boxes->take();
    QCOMPARE(shown.size(), 1);
    // The text ends in a letter, so the display adds a period.
    QCOMPARE(shown[0].text, "Speicher voll.");

    // EAbort ends the action silently, so no box may be recorded below.
    form->Button1->OnClick = [](TObject*) { throw EAbort("still"); };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(boxes->take().size(), 0);

    // An exception from an ordinary event handler reaches the display too.
    struct Throwing : QObject {
        bool event(QEvent*) override { throw Exception("Ereignis gescheitert!"); }
    } throwing;
    // postEvent takes over the event, so it has to come from new and is not deleted here. The
    // receiver is a local object that lives until delivery.
    QCoreApplication::postEvent(&throwing, new QEvent(QEvent::User));
    // Delivers the events of this receiver at once, without an event loop. The test goes on only
    // if the exception is caught on the way and does not leave this call.
    QCoreApplication::sendPostedEvents(&throwing);
    shown = boxes->take();
    QCOMPARE(shown.size(), 1);
    // The text already ends in an exclamation mark, so no period is added.
    QCOMPARE(shown[0].text, "Ereignis gescheitert!");
}

BRUCH_TEST_MAIN(TestFractions)
#include "tst_fractions.moc"
