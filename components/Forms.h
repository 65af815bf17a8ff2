// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Forms and controls: thin adapters over Qt Widgets. A form is built from a
// layout table (TFormLayout) that names each control's field, kind, bounds,
// caption, font, tab order, click handler and accessible name;
// CreateFormFromLayout turns the table into widgets and binds them to the
// form's fields.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

using TObject = QObject;
using TNotifyEvent = std::function<void(TObject* sender)>;

// Where errors that leave program code called by a control go. The
// application installs its error display here; no exception ever unwinds
// through Qt's own frames.
using TExceptionHandler = void (*)(std::exception_ptr);
void SetExceptionHandler(TExceptionHandler handler);
void HandleException(std::exception_ptr error);

// A font as stored with a layout: a face name and a height, negative heights
// being the character height in pixels.
struct TFontDef {
    const char* name;
    int height;
    bool bold = false;
};
QFont MakeFont(const TFontDef& def);

// Static text that sizes itself to its caption.
class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* parent);
    void SetCaption(const std::string& caption);
};

// A single-line entry box without a length limit.
class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent);
    std::string Text() const;
    void SetText(const std::string& text);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

// A push button that runs OnClick when clicked, by mouse or, while it holds
// the focus, by Space or Enter.
class TButton : public QPushButton {
public:
    explicit TButton(QWidget* parent);
    void SetCaption(const std::string& caption);
    TNotifyEvent OnClick;
};

// A top-level window; the application ends when its main form has closed.
// Desktop shells and screen readers see it as an application's frame.
class TForm : public QWidget {
    Q_OBJECT

public:
    TForm();

    void Close() { close(); }

    // Said by a screen reader without the focus moving; nothing changes on screen.
    void Announce(const std::string& message);

    // Runs after the form has closed; the application sets it on its main form.
    std::function<void()> OnClosed;

    // The outer frame, title bar included, that the form takes once the
    // window manager tells how wide its frame is.
    void SetOuterGeometry(QRect outer);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QRect outer_;
    bool frameFitted_ = false;
};

template <class Form>
struct TControlDef {
    std::variant<TLabel * Form::*, TEdit * Form::*, TButton * Form::*> field;
    const char* name;
    int left, top, width, height;
    const char* caption;
    TFontDef font;
    int tabOrder; // -1: the control never takes the focus
    void (Form::*onClick)(TObject* sender) = nullptr;
    const char* accessibleName = nullptr; // what a screen reader calls the control, where its caption does not say
};

template <class Form>
struct TFormLayout {
    const char* caption;
    int left, top, width, height; // outer frame, window manager's frame included
    TFontDef font;
    std::vector<TControlDef<Form>> controls;
};

namespace detail {
void setUpForm(TForm& form, const char* caption, QRect outer, const TFontDef& font);
void setUpControl(QWidget& control, const char* name, QRect bounds, const TFontDef& font, bool takesFocus,
                  const char* accessibleName);
void setTabOrder(const std::vector<std::pair<int, QWidget*>>& controls);
} // namespace detail

template <class Form>
std::unique_ptr<Form> CreateFormFromLayout()
{
    const TFormLayout<Form>& layout = Form::Layout;
    auto form = std::make_unique<Form>();
    detail::setUpForm(*form, layout.caption, QRect(layout.left, layout.top, layout.width, layout.height), layout.font);

    std::vector<std::pair<int, QWidget*>> tabStops;
    for (const TControlDef<Form>& def : layout.controls) {
        QWidget* control = std::visit(
            [&](auto field) -> QWidget* {
                using Control = std::remove_pointer_t<std::remove_reference_t<decltype(form.get()->*field)>>;
                auto* created = new Control(form.get());
                form.get()->*field = created;
                detail::setUpControl(*created, def.name, QRect(def.left, def.top, def.width, def.height), def.font,
                                     def.tabOrder >= 0, def.accessibleName);
                if constexpr (std::is_same_v<Control, TEdit>) {
                    created->SetText(def.caption);
                } else {
                    created->SetCaption(def.caption);
                }
                if constexpr (std::is_same_v<Control, TButton>) {
                    if (def.onClick)
                        created->OnClick = [f = form.get(), handler = def.onClick](TObject* sender) {
                            (f->*handler)(sender);
                        };
                }
                return created;
            },
            def.field);
        if (def.tabOrder >= 0)
            tabStops.emplace_back(def.tabOrder, control);
    }
    detail::setTabOrder(tabStops);
    return form;
}
