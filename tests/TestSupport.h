// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for tests that drive the real window: a test main that creates the
// application object, a watcher that records and dismisses every error box
// (so no test ever blocks on one), and a freshly built, active main form.

#include "app/Application.h"
#include "Unit1.h"

#include "components/ErrorBox.h"

#include "SuiteMain.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

// QTRY_COMPARE, with Qt 6.8's narrowing of its chrono timeout to int inside
// the macro kept from -Wconversion at the test's line; nothing else is hidden.
#define BRUCH_TRY_COMPARE(actual, expected)                                               \
    do {                                                                                  \
        _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wconversion\"") \
            QTRY_COMPARE(actual, expected);                                               \
        _Pragma("GCC diagnostic pop")                                                     \
    } while (false)

// A suite that drives the program's windows.
#define BRUCH_TEST_MAIN(TestClass)              \
    BRUCH_SUITE_MAIN                            \
    {                                           \
        TApplication application(argc, argv);   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }

// What an error box showed while it was open.
struct ShownBox {
    QString title;
    QString text;      // the message exactly
    QString displayed; // what the box laid out
    bool hasStopIcon;
    Qt::WindowModality modality;
    QPointer<QWidget> owner;
    QStringList buttons;
    bool blocksOthers;   // the box was the application's modal window while open
    bool fitsOnScreen;   // the whole box, its button included, lay on its screen's free area
    bool othersDisabled; // every other window of the program was disabled
};

// Answers every error box with its OK button as soon as it is shown, after
// writing down what it showed.
class BoxWatcher : public QObject {
public:
    BoxWatcher() { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }

    QList<ShownBox> take() { return std::exchange(boxes_, {}); }

    // Called with each box while it is open, for a closer look; it may
    // dismiss the box itself.
    std::function<void(TErrorBox*)> onShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<TErrorBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            QMetaObject::invokeMethod(
                box,
                [this, box] {
                    // Asked once the box runs its own loop.
                    ShownBox shown{box->windowTitle(),
                                   box->Message(),
                                   box->Text().display,
                                   false,
                                   box->windowModality(),
                                   box->parentWidget(),
                                   {},
                                   false,
                                   false,
                                   true};
                    for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
                        shown.buttons << button->text();
                    for (QLabel* label : box->findChildren<QLabel*>())
                        shown.hasStopIcon |= !label->pixmap().isNull();
                    shown.blocksOthers = QGuiApplication::modalWindow() == box->windowHandle();
                    shown.fitsOnScreen = box->screen()->availableGeometry().contains(box->frameGeometry()) &&
                                         box->rect().contains(box->OkButton()->geometry());
                    for (QWidget* window : QApplication::topLevelWidgets())
                        if (window != box && window->isVisible())
                            shown.othersDisabled &= !window->isEnabled();
                    boxes_ << shown;
                    if (onShown)
                        onShown(box);
                    if (box->isVisible())
                        box->OkButton()->click();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QList<ShownBox> boxes_;
};

// Types `text` into `widget` key by key; unlike QTest::keyClicks it also
// takes characters outside ASCII.
inline void typeInto(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// A fresh main form, shown and active.
inline std::unique_ptr<TForm1> showFreshForm()
{
    auto form = CreateFormFromLayout<TForm1>();
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form.get()))
        qWarning("the form did not become active");
    return form;
}

// Base of the window tests: a fresh main form for every test function, and
// a box watcher; a message box that the test did not take fails it.
class FormTest : public QObject {
    Q_OBJECT

protected:
    std::unique_ptr<TForm1> form;
    std::unique_ptr<BoxWatcher> boxes;

private slots:
    void init()
    {
        boxes = std::make_unique<BoxWatcher>();
        form = showFreshForm();
    }

    void cleanup()
    {
        form.reset();
        const auto unexpected = boxes->take();
        boxes.reset();
        QVERIFY2(unexpected.isEmpty(), qPrintable("unexpected message box: " + unexpected.value(0).text));
    }
};
