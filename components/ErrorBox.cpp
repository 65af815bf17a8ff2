// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPixmapCache>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QChar FirstStrongIsolate(0x2068);
constexpr QChar PopDirectionalIsolate(0x2069);
constexpr QChar ZeroWidthSpace(0x200B);

// The stop icon, one copy for every box at a size and pixel ratio. Asked
// each time, the style makes a new icon, and Qt 6.8 would cache a scaled copy
// of each until its pixmap cache is full.
QPixmap stopIcon(const QWidget* box)
{
    const int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    const qreal ratio = box->devicePixelRatio();
    const QString key = QStringLiteral("bruchrechner-stop-%1-%2").arg(size).arg(ratio);
    QPixmap icon;
    if (!QPixmapCache::find(key, &icon)) {
        icon = box->style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, box).pixmap(QSize(size, size), ratio);
        QPixmapCache::insert(key, icon);
    }
    return icon;
}

bool opensIsolate(QChar c)
{
    return c.unicode() >= 0x2066 && c.unicode() <= 0x2068; // LRI, RLI, FSI
}

// Control characters as the symbols of the Control Pictures block; the line
// and paragraph breaks of Unicode as the symbol for newline.
QChar visible(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20)
        return QChar(char16_t(0x2400 + u));
    if (u == 0x7F)
        return QChar(char16_t(0x2421));
    if (u == 0x85 || u == 0x2028 || u == 0x2029)
        return QChar(char16_t(0x2424));
    return c;
}

class Builder {
public:
    explicit Builder(TBoxText& text) : text_(text) {}

    void take(const QString& part)
    {
        for (const QChar c : part) {
            const QChar shown = visible(c);
            if (shown.isSpace()) {
                run_ = 0;
            } else if (++run_ > TBoxText::BreakEvery && !c.isLowSurrogate() && !c.isMark()) {
                mark(ZeroWidthSpace);
                run_ = 1;
            }
            add(shown, c, false);
        }
    }

    void mark(QChar c, int count = 1)
    {
        for (int i = 0; i < count; ++i)
            add(c, c, true);
    }

private:
    void add(QChar shown, QChar source, bool inserted)
    {
        text_.display += shown;
        text_.source += source;
        text_.inserted.push_back(inserted);
    }

    TBoxText& text_;
    int run_ = 0;
};

// The message's text behind a selection, not what the box made of it.
class TMessageView : public QPlainTextEdit {
public:
    TMessageView(const TBoxText& text, QWidget* parent) : QPlainTextEdit(parent), text_(text) {}

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        const QTextCursor cursor = textCursor();
        auto* mime = new QMimeData;
        mime->setText(text_.SourceOf(cursor.selectionStart(), cursor.selectionEnd()));
        return mime;
    }

private:
    const TBoxText& text_;
};

QAccessibleInterface* errorBoxAccessible(const QString& className, QObject* object)
{
    // Screen readers announce an alert with its title and text.
    if (className == QLatin1String("TErrorBox") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::AlertMessage);
    return nullptr;
}

} // namespace

TBoxText TBoxText::Make(const std::string& message, TQuote quote)
{
    const std::size_t offset = std::min(quote.offset, message.size());
    const std::size_t length = std::min(quote.length, message.size() - offset);
    const QString before = QString::fromUtf8(message.data(), qsizetype(offset));
    const QString quoted = QString::fromUtf8(message.data() + offset, qsizetype(length));
    const QString after =
        QString::fromUtf8(message.data() + offset + length, qsizetype(message.size() - offset - length));

    TBoxText text;
    text.display.reserve(before.size() + quoted.size() + after.size() + quoted.size() / BreakEvery + 8);
    text.source.reserve(text.display.capacity());
    text.inserted.reserve(std::size_t(text.display.capacity()));
    Builder builder(text);
    builder.take(before);
    if (length > 0) {
        // A PDI in the quote without its own isolate before it would close
        // ours early; an isolate it leaves open would swallow ours. One more
        // FSI for each stray PDI, one more PDI for each open isolate.
        int open = 0;
        int stray = 0;
        for (const QChar c : quoted) {
            if (opensIsolate(c))
                ++open;
            else if (c == PopDirectionalIsolate && open > 0)
                --open;
            else if (c == PopDirectionalIsolate)
                ++stray;
        }
        builder.mark(FirstStrongIsolate, 1 + stray);
        builder.take(quoted);
        builder.mark(PopDirectionalIsolate, 1 + open);
    }
    builder.take(after);
    return text;
}

QString TBoxText::SourceOf(qsizetype from, qsizetype to) const
{
    QString result;
    from = std::clamp<qsizetype>(from, 0, source.size());
    to = std::clamp<qsizetype>(to, from, source.size());
    result.reserve(to - from);
    for (qsizetype i = from; i < to; ++i)
        if (!inserted[std::size_t(i)])
            result += source[i];
    return result;
}

TErrorBox::TErrorBox(const QString& title, const std::string& message, TQuote quote, QWidget* owner)
    : QDialog(owner), message_(QString::fromStdString(message)), text_(TBoxText::Make(message, quote))
{
    static const bool accessibleInstalled = (QAccessible::installFactory(errorBoxAccessible), true);
    Q_UNUSED(accessibleInstalled);

    setWindowTitle(title);
    setAccessibleDescription(message_);
    setLayoutDirection(Qt::LeftToRight);

    auto* icon = new QLabel(this);
    icon->setPixmap(stopIcon(this));
    icon->setAlignment(Qt::AlignTop);

    view_ = new TMessageView(text_, this);
    view_->setObjectName(QStringLiteral("message"));
    view_->setReadOnly(true);
    view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view_->setTabChangesFocus(true);
    view_->setFrameShape(QFrame::NoFrame);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QTextOption option = view_->document()->defaultTextOption();
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view_->document()->setDefaultTextOption(option);
    view_->document()->setDocumentMargin(0);
    // Read like a label, on the window's own background.
    QPalette palette = view_->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    view_->setPalette(palette);
    view_->setPlainText(text_.display);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0);
    layout->addWidget(view_, 0, 1);
    layout->addWidget(buttons, 1, 0, 1, 2);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    fitToScreen();
}

void TErrorBox::fitToScreen()
{
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen->availableGeometry();
    const QFontMetrics metrics(view_->font());

    // What the box needs besides the text, and room for a window manager's
    // frame, which is known only once the box is shown.
    const QSize decoration(16, 48);
    auto* layout = static_cast<QGridLayout*>(this->layout());
    const QMargins margins = layout->contentsMargins();
    const int besideWidth = margins.left() + margins.right() + layout->itemAtPosition(0, 0)->sizeHint().width() +
                            std::max(0, layout->horizontalSpacing()) + decoration.width();
    const int besideHeight = margins.top() + margins.bottom() + layout->itemAtPosition(1, 0)->sizeHint().height() +
                             std::max(0, layout->verticalSpacing()) + decoration.height();
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
    const int maxWidth = std::max(1, std::min(metrics.averageCharWidth() * 70, area.width() - besideWidth));
    const int maxHeight = std::max(metrics.lineSpacing(), area.height() - besideHeight);

    // Short messages take the width of their one line.
    constexpr qsizetype Measured = 20000;
    int width = maxWidth;
    if (text_.display.size() <= 1000)
        width = std::clamp(metrics.horizontalAdvance(text_.display) + 4,
                           std::min(metrics.averageCharWidth() * 24, maxWidth), maxWidth);

    // The height of the text at that width, measured until it is too high
    // for the screen; beyond that the text scrolls.
    QTextLayout measure(text_.display.left(Measured), view_->font());
    QTextOption option = view_->document()->defaultTextOption();
    measure.setTextOption(option);
    measure.beginLayout();
    qreal height = 0;
    for (QTextLine line = measure.createLine(); line.isValid() && height <= maxHeight; line = measure.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    measure.endLayout();
    const bool scrolls = height > maxHeight || text_.display.size() > Measured;
    if (scrolls)
        width = std::min(width + scrollBar, maxWidth);
    view_->setFixedSize(width, scrolls ? maxHeight : int(std::ceil(height)) + 2);
}

void TErrorBox::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Enter, Space and Escape answer the box at once; the text is a Tab away.
    ok_->setFocus(Qt::ActiveWindowFocusReason);
}

void TErrorBox::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+C where the text has no selection copies the whole message.
    if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(message_);
        return;
    }
    QDialog::keyPressEvent(event);
}
