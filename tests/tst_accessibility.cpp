// SPDX-License-Identifier: GPL-3.0-or-later
// What a screen reader learns from the window, through Qt's accessibility
// interface: a name for every box and button, and an alert for an error.

#include "TestSupport.h"

#include <QAccessible>

class TestAccessibility : public FormTest {
    Q_OBJECT

private slots:
    void controlsHaveNames_data();
    void controlsHaveNames();
    void boxTextIsOneRun_data();
    void boxTextIsOneRun();
    void errorBoxIsAnnouncedAsAlert();
    void mainWindowIsAFrame();
};

void TestAccessibility::controlsHaveNames_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");

    // clang-format off
    QTest::newRow("Edit1") << "Edit1" << QAccessible::EditableText << "Zahl 1, Zähler";
    QTest::newRow("Edit2") << "Edit2" << QAccessible::EditableText << "Zahl 1, Nenner";
    QTest::newRow("Edit3") << "Edit3" << QAccessible::EditableText << "Zahl 2, Zähler";
    QTest::newRow("Edit4") << "Edit4" << QAccessible::EditableText << "Zahl 2, Nenner";
    QTest::newRow("Edit5") << "Edit5" << QAccessible::EditableText << "Ergebnis, Zähler";
    QTest::newRow("Edit6") << "Edit6" << QAccessible::EditableText << "Ergebnis, Nenner";
    QTest::newRow("Button1") << "Button1" << QAccessible::Button << "Addieren";
    QTest::newRow("Button2") << "Button2" << QAccessible::Button << "Subtrahieren";
    QTest::newRow("Button3") << "Button3" << QAccessible::Button << "Multiplizieren";
    QTest::newRow("Button4") << "Button4" << QAccessible::Button << "Dividieren";
    QTest::newRow("Button5") << "Button5" << QAccessible::Button << "Beenden";
    QTest::newRow("Label4") << "Label4" << QAccessible::StaticText << "Zähler";
    // clang-format on
}

void TestAccessibility::controlsHaveNames()
{
    QFETCH(QString, control);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(form->findChild<QWidget*>(control));
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
    // Reachable from the window, as a screen reader walks it.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QVERIFY(window->indexOfChild(accessible) >= 0);
}

void TestAccessibility::boxTextIsOneRun_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("offset");

    QTest::newRow("6") << "6" << 0;
    QTest::newRow("50") << "50" << 1;
    QTest::newRow("155 from its start") << "155" << 0;
    QTest::newRow("155 from its end") << "155" << 2;
}

void TestAccessibility::boxTextIsOneRun()
{
    // Orca reads a box's value run by run of text attributes; an empty run
    // loses characters.
    QFETCH(QString, value);
    QFETCH(int, offset);

    form->Edit6->setText(value);
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(form->Edit6)->textInterface();
    QVERIFY(text);
    int start = -1;
    int end = -1;
    text->attributes(offset, &start, &end);
    QCOMPARE(start, 0);
    QCOMPARE(end, value.size());
    QCOMPARE(text->text(start, end), value);
}

void TestAccessibility::errorBoxIsAnnouncedAsAlert()
{
    // Screen readers announce an alert when it appears, with its text. (The
    // announcement itself needs a platform accessibility bridge, which the
    // offscreen platform lacks; the role and texts are what it announces.)
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    boxes->onShown = [&](TErrorBox* box) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
        role = accessible->role();
        name = accessible->text(QAccessible::Name);
        description = accessible->text(QAccessible::Description);
    };
    form->Edit1->setText("eins");
    QTest::mouseClick(form->Button1, Qt::LeftButton);

    QCOMPARE(boxes->take().size(), 1);
    QCOMPARE(role, QAccessible::AlertMessage);
    QCOMPARE(name, Application->Title());
    QCOMPARE(description, "'eins' ist kein gültiger Integerwert.");
}

void TestAccessibility::mainWindowIsAFrame()
{
    // QAccessible::Window is what the AT-SPI bridge reports as a frame.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QString("Form1"));
    QCOMPARE(window->childCount(), 17);

    // While an error box is open, the window and its controls are not sensitive.
    bool windowDisabled = false;
    bool controlDisabled = false;
    boxes->onShown = [&](TErrorBox*) {
        windowDisabled = window->state().disabled;
        controlDisabled = QAccessible::queryAccessibleInterface(form->Edit1)->state().disabled;
    };
    QTest::mouseClick(form->Button1, Qt::LeftButton);
    QCOMPARE(boxes->take().size(), 1);
    QVERIFY(windowDisabled);
    QVERIFY(controlDisabled);
    QVERIFY(!window->state().disabled);
}

BRUCH_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
