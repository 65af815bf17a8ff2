// SPDX-License-Identifier: GPL-3.0-or-later
// The error box with hostile and long texts, on a small 640 x 480 screen: it
// keeps the program's own words in order, fits the screen, wraps, scrolls,
// copies the exact message, and goes away by any of the usual keys.

#include "TestSupport.h"

#include "components/Conversions.h"

#include <QClipboard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

namespace {

// Looks at the error box in two ways. Some tests build a TBoxText straight from a message and its
// quote and compare what is displayed with the source behind it. The others go through showFor,
// which raises a real box from the window and runs a callback while it is open. What a callback
// measures goes into local variables, and the comparisons follow once the click has returned.
const QString FSI(QChar(0x2068));
// U+2068 opens a directional isolate and U+2069 closes it. Text between them is ordered on its own
// and does not disturb the words around it.
const QString PDI(QChar(0x2069));
// Begins with the closing apostrophe and ends with the period added for display, so a full message
// is an apostrophe, the text and this.
const QString Sentence = QString::fromUtf8("' ist kein gültiger Integerwert.");

// What clicking "+" raises for a box holding `text`.
EConvertError conversionError(const QString& text)
{
    try {
        StrToInt(text.toStdString());
    } catch (const EConvertError& error) {
        return error;
    }
    // Reached only when a row holds a readable number. It ends the program, so the function needs
    // no return value here.
    qFatal("the text was read as a number");
}

} // namespace

class TestErrorBox : public FormTest {
    Q_OBJECT

private slots:
    void isolatesTheQuotedText_data();
    void isolatesTheQuotedText();
    void breaksVeryLongRuns();
    void keepsTheSentenceInOrder_data();
    void keepsTheSentenceInOrder();
    void fitsAndScrolls_data();
    void fitsAndScrolls();
    void copiesTheMessage();
    void isDismissedBy_data();
    void isDismissedBy();

private:
    // Puts `text` into Edit1, clicks "+" and runs `look` on the open box.
    ShownBox showFor(const QString& text, const std::function<void(TErrorBox*)>& look);
};

// The click does not return until the box is gone, so everything about the open box has to be read
// inside `look`.
ShownBox TestErrorBox::showFor(const QString& text, const std::function<void(TErrorBox*)>& look)
{
    form->Edit1->setText(text);
    boxes->onShown = look;
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    // Cleared because `look` usually refers to local variables of the calling test, which a later
    // box must not touch.
    boxes->onShown = nullptr;
    const auto shown = boxes->take();
    if (shown.size() != 1)
        qWarning("%lld error boxes instead of one", qlonglong(shown.size()));
    // With no box this gives a default ShownBox instead of reading past the end of the list, and
    // the caller's comparisons then fail.
    return shown.value(0);
}

void TestErrorBox::isolatesTheQuotedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // what the box lays out between the apostrophes

    // clang-format off
    QTest::newRow("digits and a letter") << "12a" << FSI + "12a" + PDI;
    QTest::newRow("right-to-left letters") << QString::fromUtf8("שלום 12") << FSI + QString::fromUtf8("שלום 12") + PDI;
    QTest::newRow("right-to-left override") << QString::fromUtf8("\u202e123") << FSI + QString::fromUtf8("\u202e123") + PDI;
    // The PDI in the text would close the outer isolate early. A second FSI in front gives it a
    // partner: two opened, two closed.
    QTest::newRow("stray PDI") << "a" + PDI + "b" << FSI + FSI + "a" + PDI + "b" + PDI;
    // The mirror case: the text opens an isolate it does not close, so one more PDI follows.
    QTest::newRow("isolate left open") << QString::fromUtf8("\u2067a") << FSI + QString::fromUtf8("\u2067a") + PDI + PDI;
    QTest::newRow("balanced isolate") << QString::fromUtf8("\u2066a\u2069") << FSI + QString::fromUtf8("\u2066a\u2069") + PDI;
    // Line ends are replaced by visible symbols, one for one, so the text stays a single block and
    // the user sees what was typed.
    QTest::newRow("line feed and return") << "1\n2\r" << FSI + QString::fromUtf8("1␊2␍") + PDI;
    QTest::newRow("line and paragraph separators") << QString::fromUtf8("1\u2028\u2029\u0085")
                                                   << FSI + QString::fromUtf8("1␤␤␤") + PDI;
    // The length of 4 is needed because the text begins with a NUL.
    QTest::newRow("NUL, tab, escape, delete") << QString::fromUtf16(u"\0\t\x1b\x7f", 4)
                                              << FSI + QString::fromUtf8("␀␉␛␡") + PDI;
    // clang-format on
}

void TestErrorBox::isolatesTheQuotedText()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    const EConvertError error = conversionError(text);
    const std::string message = error.Message() + '.';

    // The quote tells which part of the message is the user's text; only that part is wrapped in
    // isolates.
    const TBoxText boxText = TBoxText::Make(message, error.Quote());
    QCOMPARE(boxText.display, "'" + shown + Sentence);
    // Behind what is shown, the message is whole.
    QCOMPARE(boxText.SourceOf(0, boxText.display.size()), QString::fromStdString(message));
}

void TestErrorBox::breaksVeryLongRuns()
{
    const QString text = QString(1000, u'7') + " " + QString(300, u'8');
    const std::string message = "'" + text.toStdString() + "'";
    // The quote starts at 1, behind the apostrophe. The text is plain ASCII, so its size in UTF-16
    // units is also its size in bytes.
    const TBoxText boxText = TBoxText::Make(message, TQuote{1, std::size_t(text.size())});

    int run = 0;
    int breaks = 0;
    for (qsizetype i = 0; i < boxText.display.size(); ++i) {
        const QChar c = boxText.display[i];
        // `inserted` runs parallel to `display`, one flag per UTF-16 unit. Added characters do not
        // lengthen a run, and only the zero-width space ends one.
        if (boxText.inserted[std::size_t(i)]) {
            if (c == QChar(0x200B)) {
                ++breaks;
                run = 0;
            }
            continue;
        }
        // A line can already break at white space, so the count starts again there.
        run = c.isSpace() ? 0 : run + 1;
        QVERIFY2(run <= TBoxText::BreakEvery, qPrintable(QString("run of %1 at %2").arg(run).arg(i)));
    }
    // The runs are 1,001 and 301 characters long. If each break comes as late as the limit allows,
    // these counts hold for a BreakEvery from 251 to 300 and need changing outside that range.
    QCOMPARE(breaks, 3 + 1); // in an apostrophe and 1,000 sevens; in 300 eights and an apostrophe
    QCOMPARE(boxText.SourceOf(0, boxText.display.size()), QString::fromStdString(message));
}

void TestErrorBox::keepsTheSentenceInOrder_data()
{
    QTest::addColumn<QString>("text");

    // clang-format off
    QTest::newRow("right-to-left letters") << QString::fromUtf8("שלום 12");
    QTest::newRow("right-to-left override") << QString::fromUtf8("\u202e123");
    QTest::newRow("embedding") << QString::fromUtf8("\u202bאב");
    // The hardest case: the PDI would leave the isolate, and the override behind it would then
    // turn the program's own words around.
    QTest::newRow("stray PDI and override") << QString::fromUtf8("a\u2069\u202eb");
    QTest::newRow("isolate left open") << QString::fromUtf8("\u2067\u202eab");
    QTest::newRow("paragraph separator") << QString::fromUtf8("א\u2029ב");
    // clang-format on
}

void TestErrorBox::keepsTheSentenceInOrder()
{
    QFETCH(QString, text);
    QList<qreal> xs;
    // Starts at a value the test does not accept, as `lines` does, so a callback that did not run
    // cannot pass.
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    int lines = 0;
    const ShownBox shown = showFor(text, [&](TErrorBox* box) {
        // One block holds the whole message, because paragraph separators were replaced before
        // layout.
        const QTextBlock block = box->TextView()->document()->firstBlock();
        QTextLayout* layout = block.layout();
        direction = layout->textOption().textDirection();
        lines = layout->lineCount();
        // Where the program's words start on the screen, in reading order.
        const QString display = block.text();
        // None of the rows contains these words, so the first match is the program's own.
        for (const QString& word : {QString(" ist"), QString("kein"), QString("gültiger"), QString("Integerwert.")})
            xs << layout->lineAt(0).cursorToX(int(display.indexOf(word)));
        xs.prepend(layout->lineAt(0).cursorToX(0)); // the opening apostrophe
    });

    QCOMPARE(shown.text, "'" + text + Sentence);
    QCOMPARE(direction, Qt::LeftToRight);
    QCOMPARE(lines, 1);
    QCOMPARE(xs.size(), 5);
    // Each x must be larger than the one before. If the direction of the quoted text leaked out,
    // the words would run leftwards and the values would fall.
    for (int i = 1; i < xs.size(); ++i)
        QVERIFY2(xs[i - 1] < xs[i],
                 qPrintable(QString("word %1 at x %2, before it at %3").arg(i).arg(xs[i]).arg(xs[i - 1])));
}

void TestErrorBox::fitsAndScrolls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");

    // Each pass adds 18 characters, so the loop ends at 284 passes and 5,112 characters.
    QString words;
    while (words.size() < 5100)
        words += "Zähler und Nenner ";
    // clang-format off
    QTest::newRow("short") << "x" << false;
    // Digits without a space can wrap only at the breaks the box inserts.
    QTest::newRow("300 digits") << QString(300, u'1') << false;
    QTest::newRow("5,100 characters of words") << words << true;
    QTest::newRow("100,000 digits") << QString(100000, u'1') << true;
    QTest::newRow("1,000,000 digits") << QString(1000000, u'1') << true;
    // clang-format on
}

void TestErrorBox::fitsAndScrolls()
{
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    // Starts true because each line can only turn it false; the other two start at values that
    // mean not measured.
    bool wraps = true;
    bool endReachable = false;
    int verticalRange = -1;
    const ShownBox shown = showFor(text, [&](TErrorBox* box) {
        QPlainTextEdit* view = box->TextView();
        // A maximum of 0 means that the whole text is visible without scrolling.
        verticalRange = view->verticalScrollBar()->maximum();
        QTextLayout* layout = view->document()->firstBlock().layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            wraps &= layout->lineAt(i).naturalTextWidth() <= view->viewport()->width();
        // The end of the message can be scrolled to.
        view->moveCursor(QTextCursor::End);
        view->ensureCursorVisible();
        // Both rectangles are in viewport coordinates, so this holds only if the cursor behind the
        // last character is fully in view.
        endReachable = view->viewport()->rect().contains(view->cursorRect());
    });

    QCOMPARE(shown.text, "'" + text + Sentence);
    QVERIFY(shown.fitsOnScreen);
    QVERIFY(wraps);
    QCOMPARE(verticalRange > 0, scrolls);
    QVERIFY(endReachable);
}

void TestErrorBox::copiesTheMessage()
{
    // Has something for each change made for display: a line feed that is replaced, direction
    // marks that need isolates, and a long run that gets breaks. None of these changes may reach
    // the clipboard.
    const QString text = QString::fromUtf8("\u202eשלום\n") + PDI + QString(600, u'7');
    QString copiedFromButton;
    QString copiedFromText;
    showFor(text, [&](TErrorBox* box) {
        // Emptied first, so that text left from before cannot pass for a copy.
        QGuiApplication::clipboard()->clear();
        // With the focus on the button nothing is selected, and the shortcut still has to copy the
        // whole message.
        QTest::keyClick(box->OkButton(), Qt::Key_C, Qt::ControlModifier);
        copiedFromButton = QGuiApplication::clipboard()->text();
        box->TextView()->setFocus();
        QTest::keyClick(box->TextView(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box->TextView(), Qt::Key_C, Qt::ControlModifier);
        copiedFromText = QGuiApplication::clipboard()->text();
    });
    QCOMPARE(copiedFromButton, "'" + text + Sentence);
    QCOMPARE(copiedFromText, "'" + text + Sentence);
}

void TestErrorBox::isDismissedBy_data()
{
    QTest::addColumn<QString>("way");
    // clang-format off
    QTest::newRow("Enter") << "Enter";
    QTest::newRow("Enter in the text") << "Enter in the text";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("Space") << "Space";
    QTest::newRow("close box") << "close box";
    // clang-format on
}

void TestErrorBox::isDismissedBy()
{
    QFETCH(QString, way);
    bool gone = false;
    bool focusOnOk = false;
    showFor("x", [&](TErrorBox* box) {
        focusOnOk = box->focusWidget() == box->OkButton(); // where typing goes once it is active
        if (way == "Enter") {
            QTest::keyClick(box->OkButton(), Qt::Key_Return);
        } else if (way == "Enter in the text") {
            // The text view has to pass Return on to the box instead of keeping it for itself.
            box->TextView()->setFocus();
            QTest::keyClick(box->TextView(), Qt::Key_Return);
        } else if (way == "Escape") {
            QTest::keyClick(box->OkButton(), Qt::Key_Escape);
        } else if (way == "Space") {
            QTest::keyClick(box->OkButton(), Qt::Key_Space);
        } else {
            // Closes the native window, so the request comes from outside the box's widgets, as
            // with a title bar button.
            box->windowHandle()->close();
        }
        // Read while the callback still runs, so the key itself must have closed the box, not
        // something that happens later.
        gone = !box->isVisible();
    });
    QVERIFY(focusOnOk);
    QVERIFY(gone);
    QVERIFY(form->isEnabled());
    // Waits, because the focus may return only after further events have been handled.
    BRUCH_TRY_COMPARE(QApplication::focusWidget(), form->Button1); // the click gave it the focus
}

BRUCH_TEST_MAIN(TestErrorBox)
#include "tst_errorbox.moc"
