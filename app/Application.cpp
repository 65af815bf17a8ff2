// SPDX-License-Identifier: GPL-3.0-or-later
#include "Application.h"

#include "components/ErrorBox.h"
#include "components/Errors.h"
#include "components/FileNames.h"
#include "components/WindowSystem.h"
#include "resources/MainIcon.h"

#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

TApplication* Application = nullptr;

namespace detail {
namespace {

QtMessageHandler previousHandler = nullptr;
QByteArray programName = "bruchrechner";

struct BufferedMessage {
    QtMsgType type;
    QString text;
};
std::vector<BufferedMessage> startupMessages;

// Qt's complaints while it connects to the display are held back: if the
// connection fails they are its cause, told better by a line or two of
// ours; if it succeeds they are passed on.
void startupMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtFatalMsg) {
        startupMessages.push_back({type, text});
        return;
    }
    QStringList qtMessages;
    for (const auto& message : startupMessages)
        qtMessages << message.text;
    for (const QString& cause : StartupFailureCauses(qtMessages))
        std::fprintf(stderr, "%s: %s\n", programName.constData(), cause.toLocal8Bit().constData());
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// Once running, Qt's messages pass as they are. When the display goes away
// Qt says so in a line and ends the program, with status 1 up to Qt 6.7 and
// 255 since; it ends here instead, after that line, with the status the
// manual page names.
void runningMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (!IsDisplayConnectionLoss(text)) {
        previousHandler(type, context, text);
        return;
    }
    // Qt's Wayland event thread and the main thread may both find the
    // connection broken: the first says so and ends the program, the other
    // waits for that.
    static std::atomic_flag told = ATOMIC_FLAG_INIT;
    if (told.test_and_set()) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(1));
    }
    previousHandler(type, context, text);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

// The executable's path as the system names it, however long; argv[0] where
// the system does not tell.
QString executablePath(char** argv)
{
    QString path = WindowSystem::ExecutablePath();
    if (path.isEmpty() && argv && argv[0])
        path = DecodeFileName(argv[0]);
    return path;
}

} // namespace

StartupGuard::StartupGuard(char** argv) : title_(TitleFromExePath(executablePath(argv)))
{
    if (argv && argv[0] && *argv[0])
        programName = QByteArray(argv[0]).split('/').last();
    // Qt names the program by its first argument: the window class and the
    // fallback for an empty window title. It gets the title, and nothing
    // else: none of Qt's command-line options may change the program.
    qtName_ = title_.toUtf8();
    qtArgv_[0] = qtName_.data();
    previousHandler = qInstallMessageHandler(startupMessageHandler);
    WindowSystem::PrepareConnection();
}

void StartupGuard::release()
{
    qInstallMessageHandler(runningMessageHandler);
    for (const auto& message : startupMessages)
        qt_message_output(message.type, QMessageLogContext(), message.text);
    startupMessages.clear();
}

} // namespace detail

TApplication::TApplication([[maybe_unused]] int& argc, char** argv) : StartupGuard(argv), QApplication(qtArgc_, qtArgv_)
{
    release();
    Application = this;
    // The application name is the window class the desktop groups windows
    // by. No display name is set: Qt would append it to every window title.
    setApplicationName(title_);
    setDesktopFileName(QStringLiteral("bruchrechner"));
    setWindowIcon(MainIcon());
    // Qt's own texts (the boxes' context menu, say) in the system's language:
    // from Qt's installed translations, or else from those the program carries.
    auto* qtTexts = new QTranslator(this);
    for (const QString& folder :
         {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral(":/translations")}) {
        if (qtTexts->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
            installTranslator(qtTexts);
            break;
        }
    }
    setQuitOnLastWindowClosed(false);
    SetExceptionHandler([](std::exception_ptr error) { Application->HandleException(error); });
}

TApplication::~TApplication()
{
    SetExceptionHandler(nullptr);
    forms_.clear();
    Application = nullptr;
}

void TApplication::adopt(std::unique_ptr<TForm> form)
{
    if (forms_.empty()) {
        form->OnClosed = [this] { Terminate(); };
        // The application's title names the main window where it is
        // iconified or listed (the icon name on X11); its caption stays its own.
        form->setWindowIconText(title_);
    }
    forms_.push_back(std::move(form));
}

void TApplication::Run()
{
    Run(WindowSystem::StartupShowCommand());
}

void TApplication::Run(std::optional<int> showCommand)
{
    running_ = true;
    if (TForm* form = MainForm()) {
        switch (StartupShowState(showCommand)) {
        case TShowState::Maximized:
            form->showMaximized();
            break;
        case TShowState::Minimized:
            // A window shown minimised is not activated. (Qt's "show
            // without activating" would show it restored on Windows.)
            form->showMinimized();
            break;
        case TShowState::Normal:
            // As laid out, also where the system would otherwise fill the
            // screen with a new window (the browser).
            form->showNormal();
            break;
        }
        exec();
    }
    running_ = false;
}

void TApplication::Terminate()
{
    quit();
    WindowSystem::EndProgram();
}

void TApplication::HandleException(std::exception_ptr error)
{
    try {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            showException(e);
        } catch (...) {
            showException(Exception("Unbekannter Fehler"));
        }
    } catch (...) {
        // The error box itself failed (out of memory, say): the program goes on.
        std::fputs("Fehler beim Anzeigen einer Fehlermeldung\n", stderr);
    }
}

void TApplication::showException(const std::exception& error)
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (dynamic_cast<const EAbort*>(&error))
        return;

    const auto* exception = dynamic_cast<const Exception*>(&error);
    const std::string message = exception ? exception->Message() : error.what();
    const TQuote quote = exception ? exception->Quote() : TQuote{};

    // The active window owns the box. Activation is asynchronous: right
    // after an earlier box has gone no window may be active yet, and the
    // main form stands in then.
    QPointer<QWidget> owner = activeWindow();
    if (!owner && MainForm() && MainForm()->isVisible())
        owner = MainForm();
    QPointer<QWidget> focus = owner ? owner->focusWidget() : nullptr;

    auto box = std::make_unique<TErrorBox>(title_, ErrorBoxText(message), quote, owner);
    box->setWindowModality(Qt::ApplicationModal);
    // The program's other windows take no input while the box is open; they
    // are disabled, too, so that assistive technology says so.
    std::vector<QPointer<QWidget>> disabled;
    for (QWidget* window : topLevelWidgets()) {
        if (window != box.get() && window->isVisible() && window->isEnabled()) {
            window->setEnabled(false);
            disabled.emplace_back(window);
        }
    }
    box->setEnabled(true); // a window of its own, though its owner is disabled
    auto closed = [disabled = std::move(disabled), owner, focus] {
        for (const QPointer<QWidget>& window : disabled)
            if (window)
                window->setEnabled(true);
        if (owner)
            owner->activateWindow();
        if (focus)
            focus->setFocus(Qt::OtherFocusReason);
    };

    if (WindowSystem::WaitsInDialogs()) {
        box->exec();
        closed();
        return;
    }
    // Open until the user closes it, after the handler has returned.
    TErrorBox* open = box.release();
    connect(open, &QDialog::finished, open, [open, closed = std::move(closed)] {
        closed();
        open->deleteLater();
    });
    open->show();
}

namespace {
// Qt is compiled without exceptions. Where Qt is optimised together with the
// program (Windows), the optimiser therefore takes QApplication::notify for a
// function that never throws and drops the handler around its call; called
// through a pointer that it cannot see through, the handler stays.
bool (*volatile qtNotify)(QApplication*, QObject*, QEvent*) = [](QApplication* app, QObject* receiver, QEvent* event) {
    return app->QApplication::notify(receiver, event);
};
} // namespace

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return qtNotify(this, receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        return false;
    }
}
