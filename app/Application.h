// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application object: takes its title from the executable's name, owns
// the forms, runs the event loop until the main form closes, and shows every
// error that escapes program code in a modal error box.

#include "AppRules.h"
#include "components/Forms.h"

#include <QApplication>

#include <exception>
#include <memory>
#include <vector>

namespace detail {
// Constructed before QApplication. Takes the title from the executable's
// path and gives Qt a command line of the program's name alone. When the
// windowing system cannot be reached, Qt would abort with a core dump; this
// names the cause in a line or two and exits with status 1 instead.
class StartupGuard {
public:
    explicit StartupGuard(char** argv);
    void release();

protected:
    QString title_;
    QByteArray qtName_;
    int qtArgc_ = 1;
    char* qtArgv_[2] = {nullptr, nullptr};
};
} // namespace detail

class TApplication : private detail::StartupGuard, public QApplication {
public:
    // The arguments are not read: the program has no command line.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Creates a form from its layout and keeps it until the application
    // ends. The first form created is the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = CreateFormFromLayout<Form>();
        reference = form.get();
        adopt(std::move(form));
    }

    // Shows the main form, in the state that the show command the program
    // was started with asks for, and processes events until Terminate.
    void Run();
    void Run(std::optional<int> showCommand);
    void Terminate();

    const QString& Title() const { return title_; }
    TForm* MainForm() const { return forms_.empty() ? nullptr : forms_.front().get(); }
    bool Running() const { return running_; }

    // The error display: EAbort is dropped, anything else is shown in a
    // modal error box owned by the active window.
    void HandleException(std::exception_ptr error);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void adopt(std::unique_ptr<TForm> form);
    void showException(const std::exception& error);

    bool running_ = false;
    std::vector<std::unique_ptr<TForm>> forms_;
};

extern TApplication* Application;
