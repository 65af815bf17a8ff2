// SPDX-License-Identifier: GPL-3.0-or-later
#include "Forms.h"

#include "EditAccessible.h"
#include "WindowSystem.h"

#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QFocusEvent>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

TExceptionHandler exceptionHandler = nullptr;

// A plain top-level widget is a "filler" to assistive technology; a form is
// a window, which AT-SPI calls a frame, named by its caption.
QAccessibleInterface* formAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("TForm") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

QAccessibleInterface* editAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String("QLineEdit") && dynamic_cast<TEdit*>(object) && EditNeedsOwnAccessible())
        return CreateEditAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void SetExceptionHandler(TExceptionHandler handler)
{
    exceptionHandler = handler;
}

void HandleException(std::exception_ptr error)
{
    if (exceptionHandler)
        exceptionHandler(error);
}

QFont MakeFont(const TFontDef& def)
{
    // Verdana and Tahoma are Windows' own faces. Where they are missing
    // (Wine, say, has no Verdana), DejaVu Sans stands in, as fontconfig
    // picks it on Linux, rather than whatever face the system falls back to.
    static const bool substituted = (QFont::insertSubstitution(QStringLiteral("Verdana"), QStringLiteral("DejaVu Sans")),
                                     QFont::insertSubstitution(QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans")),
                                     true);
    Q_UNUSED(substituted);
    QFont font(QString::fromUtf8(def.name));
    // A negative height is the character height in pixels; a positive one
    // includes the internal leading, which comes close enough to the same.
    font.setPixelSize(std::abs(def.height));
    font.setWeight(def.bold ? QFont::Bold : QFont::Normal);
    return font;
}

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void TLabel::SetCaption(const std::string& caption)
{
    setText(QString::fromStdString(caption));
    adjustSize();
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(editAccessible), true);
    Q_UNUSED(accessibleInstalled);
    setMaxLength(std::numeric_limits<int>::max());
}

std::string TEdit::Text() const
{
    return text().toStdString();
}

void TEdit::SetText(const std::string& text)
{
    setText(QString::fromStdString(text));
}

void TEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Reached by Tab, the box selects its text before Qt tells assistive
    // technology that the box has the focus; Orca 43 reads that selection at
    // once, before the box's name. The selection told again after the focus
    // supersedes the first: Orca then reads the box once, with its name, its
    // value and that the value is selected.
    const Qt::FocusReason reason = event->reason();
    if (QAccessible::isActive() && hasSelectedText() &&
        (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!hasFocus())
                    return;
                QAccessibleTextSelectionEvent selection(this, selectionStart(), selectionEnd());
                selection.setCursorPosition(cursorPosition());
                QAccessible::updateAccessibility(&selection);
            },
            Qt::QueuedConnection);
    }
}

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    // Outside dialogs Qt presses a focused button by Space only; Enter
    // should press it too.
    setAutoDefault(true);
    connect(this, &QPushButton::clicked, this, [this] {
        if (!OnClick)
            return;
        try {
            OnClick(this);
        } catch (...) {
            HandleException(std::current_exception());
        }
    });
}

void TButton::SetCaption(const std::string& caption)
{
    setText(QString::fromStdString(caption));
}

TForm::TForm() : QWidget(nullptr)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(formAccessible), true);
    Q_UNUSED(accessibleInstalled);
}

void TForm::Announce(const std::string& message)
{
    ::Announce(this, QString::fromStdString(message));
}

void TForm::SetOuterGeometry(QRect outer)
{
    outer_ = outer;
    frameFitted_ = false;
    move(outer.topLeft());
    resize(outer.size());
}

bool TForm::event(QEvent* event)
{
    const bool result = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
        // A frame that the compositor draws has a size that no client can
        // learn; the client area is then the one under Qt's own frame.
        if (!frameFitted_ && !outer_.isEmpty() && WindowSystem::CompositorDrawsFrames()) {
            frameFitted_ = true;
            resize(outer_.size().shrunkBy(WindowSystem::OwnFrameMargins()));
            break;
        }
        [[fallthrough]];
    case QEvent::ShowToParent:
    case QEvent::Move:
    case QEvent::Resize: {
        // The frame's width is known only once the window manager has
        // framed the window (X11: a move) or Qt has decorated it (Wayland:
        // right after the show); then the client area shrinks so that the
        // outer frame keeps the layout's size. Later resizing is the user's.
        // Where the system counts more of the frame than Qt does (Windows:
        // its invisible resizing borders), the system's frame is the outer
        // one, and the form puts it in its place itself.
        const std::optional<QRect> systemOuter = WindowSystem::OuterFrame(*this);
        const QRect outer = systemOuter.value_or(frameGeometry());
        const QSize frame = outer.size() - geometry().size();

        if (!frameFitted_ && !outer_.isEmpty() && frame != QSize(0, 0) && windowState() == Qt::WindowNoState) {
            frameFitted_ = true;
            resize(outer_.size() - frame);
            if (const QPoint misplaced = outer.topLeft() - outer_.topLeft(); systemOuter && !misplaced.isNull())
                move(pos() - misplaced);
        }
        break;
    }
    default:
        break;
    }
    return result;
}

void TForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && OnClosed)
        OnClosed();
}

namespace detail {

void setUpForm(TForm& form, const char* caption, QRect outer, const TFontDef& font)
{
    form.setWindowTitle(QString::fromUtf8(caption));
    form.setFont(MakeFont(font));
    form.SetOuterGeometry(outer);
}

void setUpControl(QWidget& control, const char* name, QRect bounds, const TFontDef& font, bool takesFocus,
                  const char* accessibleName)
{
    control.setObjectName(QString::fromUtf8(name));
    control.setFont(MakeFont(font));
    control.setGeometry(bounds);
    if (!takesFocus)
        control.setFocusPolicy(Qt::NoFocus);
    if (accessibleName)
        control.setAccessibleName(QString::fromUtf8(accessibleName));
}

void setTabOrder(const std::vector<std::pair<int, QWidget*>>& controls)
{
    auto ordered = controls;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 1; i < ordered.size(); ++i)
        QWidget::setTabOrder(ordered[i - 1].second, ordered[i].second);
}

} // namespace detail
