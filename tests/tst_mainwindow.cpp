// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestSupport.h"

#include "components/WindowSystem.h"

#include <QFontInfo>

// Checks the program's window through its real widgets: first its frame, fonts and control layout,
// then how it answers keys and mouse clicks. QtTest runs the private slots in the order of their
// declaration and calls controls() once per row that controls_data() adds. The checks work on
// `form`, which comes from FormTest, and some of them need it untouched: the boxes still empty,
// the first one holding the focus. Results are read back from Edit5 and Edit6, where the operator
// buttons put numerator and denominator.
class TestMainWindow : public FormTest {
    Q_OBJECT

private slots:

    void windowProperties();
    void controls_data();
    void controls();
    void labelsFitTheirCaptions();
    void boxesAreEmptyAndTakeLongText();
    void typingGoesIntoTheFirstBoxAtStart();
    void tabOrderWrapsBothWays();
    void enterAndEscapeDoNothingInBoxes();
    void focusedButtonIsPressedBySpaceAndEnter();
    void beendenClosesTheWindow();
};

void TestMainWindow::windowProperties()
{
    QCOMPARE(form->windowTitle(), QString("Form1"));
    // The outer frame as the system reports it, title bar included (the
    // offscreen platform's frame is two pixels wide; Windows counts its
    // invisible resizing borders in).
    const QRect outer = WindowSystem::OuterFrame(*form).value_or(form->frameGeometry());
    QCOMPARE(outer, QRect(0, 0, 566, 209));
    QVERIFY(outer.contains(form->geometry()));
    // The client area must be smaller than the frame in both directions, which shows that 566 by
    // 209 is the outer size and not the size of the contents.
    QVERIFY(form->width() < 566 && form->height() < 209);
    QCOMPARE(form->font().family(), QString("Tahoma"));
    // pixelSize() is -1 for a font set in points, so this also requires the size to be set in
    // pixels.
    QCOMPARE(form->font().pixelSize(), 11);
    // A QDialog closes on Escape and lets Enter press its default button.
    // enterAndEscapeDoNothingInBoxes() requires neither to happen.
    QVERIFY(!qobject_cast<QDialog*>(form.get()));
    QCOMPARE(form->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
    const Qt::WindowFlags flags = form->windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(!form->windowIcon().isNull());
    // value(0) gives an invalid size when the list is empty, so an icon without sizes fails the
    // comparison instead of reading past the end.
    QCOMPARE(form->windowIcon().availableSizes().value(0), QSize(32, 32));
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<QSize>("size"); // labels size themselves to their captions
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("family");
    QTest::addColumn<bool>("bold");

    // `name` serves twice, as the row's title and as the object name by which controls() finds the
    // widget. `bold` may be left out; the four operator buttons set it.
    auto row = [](const char* name, const char* kind, int left, int top, int width, int height, const QString& caption,
                  const char* family, bool bold = false) {
        // clang-format off
        QTest::newRow(name) << QString(name) << QString(kind) << QPoint(left, top) << QSize(width, height)
                            // clang-format on
                            << caption << QString(family) << bold;
    };
    row("Label1", "TLabel", 104, 24, 61, 23, "Zahl 1", "Verdana");
    row("Label2", "TLabel", 232, 24, 61, 23, "Zahl 2", "Verdana");
    row("Label3", "TLabel", 336, 24, 83, 23, "Ergebnis", "Verdana");
    row("Label4", "TLabel", 24, 72, 61, 23, "Zähler", "Verdana");
    row("Label5", "TLabel", 16, 120, 68, 23, "Nenner", "Verdana");
    row("Label6", "TLabel", 304, 88, 16, 23, "=", "Verdana");
    row("Edit1", "TEdit", 112, 64, 49, 31, "", "Tahoma");
    row("Edit2", "TEdit", 112, 112, 49, 31, "", "Tahoma");
    row("Edit3", "TEdit", 240, 64, 49, 31, "", "Tahoma");
    row("Edit4", "TEdit", 240, 112, 49, 31, "", "Tahoma");
    row("Edit5", "TEdit", 336, 64, 49, 31, "", "Tahoma");
    row("Edit6", "TEdit", 336, 112, 49, 31, "", "Tahoma");
    row("Button1", "TButton", 176, 48, 49, 25, "+", "Verdana", true);
    row("Button2", "TButton", 176, 80, 49, 25, "-", "Verdana", true);
    row("Button3", "TButton", 176, 112, 49, 25, "*", "Verdana", true);
    row("Button4", "TButton", 176, 144, 49, 25, "/", "Verdana", true);
    row("Button5", "TButton", 448, 128, 97, 41, "Beenden", "Verdana");
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QPoint, pos);
    QFETCH(QSize, size);
    QFETCH(QString, caption);
    QFETCH(QString, family);
    QFETCH(bool, bold);

    // The search goes by object name and gives null when nothing matches, so the check after it
    // must come before any use of `control`.
    auto* control = form->findChild<QWidget*>(name);
    QVERIFY(control);
    // pos() is relative to the parent, so the expected positions hold only for direct children of
    // the form.
    QCOMPARE(control->parentWidget(), form.get());
    QCOMPARE(control->pos(), pos);
    // The size column is not compared for labels; labelsFitTheirCaptions() checks theirs against
    // the size hint.
    if (kind == "TLabel") {
        auto* label = dynamic_cast<TLabel*>(control);
        QVERIFY(label);
        QCOMPARE(label->text(), caption);
        QCOMPARE(label->focusPolicy(), Qt::NoFocus);
    } else if (kind == "TEdit") {
        auto* edit = dynamic_cast<TEdit*>(control);
        QVERIFY(edit);
        QCOMPARE(control->size(), size);
        QCOMPARE(edit->text(), caption);
        QVERIFY(!edit->isReadOnly());
    } else {
        auto* button = dynamic_cast<TButton*>(control);
        QVERIFY(button);
        QCOMPARE(control->size(), size);
        QCOMPARE(button->text(), caption);
        // A button without a click handler would look right and do nothing.
        QVERIFY(button->OnClick);
    }
    QCOMPARE(control->font().family(), family);
    // The form's own font is 11 pixels high, so a control that merely inherited it would fail
    // here.
    QCOMPARE(control->font().pixelSize(), 19);
    QCOMPARE(control->font().bold(), bold);
    // Where the face is missing, the nearest one stands in at the same size and weight.
    QVERIFY2(QStringList({family, "DejaVu Sans"}).contains(QFontInfo(control->font()).family()),
             qPrintable(QFontInfo(control->font()).family()));
    QCOMPARE(QFontInfo(control->font()).pixelSize(), 19);
    QCOMPARE(QFontInfo(control->font()).bold(), bold);
}

void TestMainWindow::labelsFitTheirCaptions()
{
    for (TLabel* label : {form->Label1, form->Label2, form->Label3, form->Label4, form->Label5, form->Label6}) {
        QCOMPARE(label->size(), label->sizeHint());
        const QRect text = QFontMetrics(label->font()).boundingRect(label->text());
        // Width is measured against this caption, height against the font's full line, so a
        // caption without descenders such as "=" needs the same height as the others.
        QVERIFY2(label->width() >= text.width() && label->height() >= QFontMetrics(label->font()).height(),
                 qPrintable(label->objectName()));
    }
}

void TestMainWindow::boxesAreEmptyAndTakeLongText()
{
    for (TEdit* edit : {form->Edit1, form->Edit2, form->Edit3, form->Edit4, form->Edit5, form->Edit6})
        QVERIFY(edit->text().isEmpty());
    // QLineEdit cuts text at 32767 characters by default; 100000 digits come back whole only if
    // that limit is raised.
    const QString longText(100000, u'7');
    form->Edit1->setText(longText);
    QCOMPARE(form->Edit1->text(), longText);
}

void TestMainWindow::typingGoesIntoTheFirstBoxAtStart()
{
    QCOMPARE(QApplication::focusWidget(), form->Edit1);
    // The keys go to whichever widget has the focus, as a user's would, not to Edit1 by name.
    QTest::keyClicks(QApplication::focusWidget(), "42");
    QCOMPARE(form->Edit1->text(), QString("42"));
}

void TestMainWindow::tabOrderWrapsBothWays()
{
    const QList<QWidget*> order{form->Edit1,   form->Edit2,   form->Edit3,   form->Edit4,   form->Edit5,  form->Edit6,
                                form->Button1, form->Button2, form->Button3, form->Button4, form->Button5};
    QCOMPARE(QApplication::focusWidget(), order.front());
    // The index runs up to the list's size to include the wrap: with eleven widgets, the last step
    // expects order[11 % 11], which is Edit1 again.
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), order[i % order.size()]);
    }
    // Starts from Edit1, where the loop above ended, so the first step back must wrap to Button5
    // at index 10.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), order[i]);
    }
}

void TestMainWindow::enterAndEscapeDoNothingInBoxes()
{
    // With the valid fractions 1/2 and 1/3, an operator set off by mistake would fill the result
    // boxes, and the checks at the end would see it.
    form->Edit1->setText("1");
    form->Edit2->setText("2");
    form->Edit3->setText("1");
    form->Edit4->setText("3");
    for (TEdit* edit : {form->Edit1, form->Edit4, form->Edit6}) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        // Return and the keypad's Enter are different key codes in Qt, so both are sent.
        QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::keyClick(edit, Qt::Key_Escape);
    }
    QVERIFY(form->isVisible());
    QVERIFY(form->Edit5->text().isEmpty());
    QVERIFY(form->Edit6->text().isEmpty());
}

void TestMainWindow::focusedButtonIsPressedBySpaceAndEnter()
{
    form->Edit1->setText("1");
    form->Edit2->setText("2");
    form->Edit3->setText("1");
    form->Edit4->setText("3");
    form->Button3->setFocus();
    // Space multiplies: 1 * 1 = 1 in the numerator.
    QTest::keyClick(form->Button3, Qt::Key_Space);
    QCOMPARE(form->Edit5->text(), QString("1"));

    form->Button1->setFocus();
    // Return adds: 1 * 3 + 2 * 1 = 5 over 2 * 3 = 6. The numerator differs from the product's 1,
    // so an old result cannot pass for a new one.
    QTest::keyClick(form->Button1, Qt::Key_Return);
    QCOMPARE(form->Edit5->text(), QString("5"));
    QCOMPARE(form->Edit6->text(), QString("6"));

    form->Button2->setFocus();
    QTest::keyClick(form->Button2, Qt::Key_Escape);
    QVERIFY(form->isVisible());
}

void TestMainWindow::beendenClosesTheWindow()
{
    bool closed = false;
    form->OnClosed = [&closed] { closed = true; };
    // Text left in a box must not hold up the closing.
    form->Edit1->setText("nicht gespeichert");
    QTest::mouseClick(form->Button5, Qt::LeftButton);
    QVERIFY(closed);
    QVERIFY(!form->isVisible());
}

BRUCH_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
