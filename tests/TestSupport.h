// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Helpers for tests that drive the real window: a test main that creates the
// application object, a watcher that records and dismisses every message box
// (so no test ever blocks on one), and a freshly built, active main form.

#include "app/Application.h"
#include "Unit1.h"

#include <QMessageBox>
#include <QPointer>
#include <QtTest>

#include <functional>
#include <memory>

#define BRUCH_TEST_MAIN(TestClass)              \
    int main(int argc, char* argv[])            \
    {                                           \
        TApplication application(argc, argv);   \
        TestClass test;                         \
        return QTest::qExec(&test, argc, argv); \
    }

// What a message box showed while it was open.
struct ShownBox {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    Qt::TextFormat textFormat;
    Qt::WindowModality modality;
    QPointer<QWidget> owner;
    QStringList buttons;
    bool blocksOthers;    // the box was the application's modal window while open
    bool buttonsOnScreen; // every button could be reached with the mouse
};

// Answers every message box with its first button as soon as it is shown,
// after writing down what it showed.
class BoxWatcher : public QObject {
public:
    BoxWatcher() { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }

    QList<ShownBox> take() { return std::exchange(boxes_, {}); }

    // Called with each box while it is open, for a closer look.
    std::function<void(QMessageBox*)> onShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show) {
            ShownBox shown{box->windowTitle(),
                           box->text(),
                           box->icon(),
                           box->textFormat(),
                           box->windowModality(),
                           box->parentWidget(),
                           {},
                           false,
                           false};
            for (QAbstractButton* button : box->buttons())
                shown.buttons << button->text();
            QMetaObject::invokeMethod(
                box,
                [this, box, shown]() mutable {
                    // Asked once the box runs its own loop.
                    shown.blocksOthers = QGuiApplication::modalWindow() == box->windowHandle();
                    shown.buttonsOnScreen = true;
                    for (QAbstractButton* button : box->buttons()) {
                        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
                        shown.buttonsOnScreen &= box->screen()->geometry().contains(onScreen);
                    }
                    boxes_ << shown;
                    if (onShown)
                        onShown(box);
                    box->buttons().value(0)->click();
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
