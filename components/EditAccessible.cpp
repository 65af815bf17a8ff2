// SPDX-License-Identifier: GPL-3.0-or-later
#include "EditAccessible.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>

namespace {

// An entry box as Qt's own interface reports it, with one difference: its
// text is a single run of attributes, not a run of none.
class TEditAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
public:
    explicit TEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    // The downcast is unchecked; it holds because the constructor accepts nothing but a QLineEdit.
    QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }

    // The caller gets a bare void*, so each pointer must first be cast to the exact base asked
    // for: with several bases, their subobjects lie at different addresses, and an unadjusted
    // `this` would call through the wrong table.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        // An empty box falls through to the base class, as does each other kind of text, such as
        // name or description.
        if (type == QAccessible::Value && !edit()->text().isEmpty())
            return edit()->text();
        return QAccessibleWidget::text(type);
    }

    void setText(QAccessible::Text type, const QString& text) override
    {
        if (type == QAccessible::Value && !edit()->isReadOnly())
            edit()->setText(text);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (edit()->isReadOnly())
            state.readOnly = true;
        else
            state.editable = true;
        state.selectableText = true;
        return state;
    }

    // QAccessibleTextInterface
    QString attributes(int offset, int* startOffset, int* endOffset) const override
    {
        // Whatever offset is asked for, the answer is the same run from 0 to the text's length:
        // for "12" that is 0 to 2, with no attributes named.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    int characterCount() const override { return int(edit()->text().size()); }
    QString text(int startOffset, int endOffset) const override
    {
        // Offsets are half-open: 1 to 3 of "1234" gives "23".
        return edit()->text().mid(startOffset, endOffset - startOffset);
    }

    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // Without a selection QLineEdit reports its start as -1, so the zeros set above stand as
        // an empty range.
        if (selectionIndex == 0 && edit()->hasSelectedText()) {
            *startOffset = edit()->selectionStart();
            *endOffset = edit()->selectionEnd();
        }
    }
    // A line edit holds one selection at most, so adding one replaces the current one.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            edit()->setSelection(startOffset, endOffset - startOffset);
    }

    QRect characterRect(int offset) const override
    {
        const QString text = edit()->text();
        // An offset equal to the length is a valid cursor position but has no character, and
        // text.at() below must not be reached with it.
        if (offset < 0 || offset >= text.size())
            return {};
        // The cursor's rectangle has the text's scrolling and alignment
        // applied; a character lies at its distance from the cursor.
        const QRect cursor = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const QFontMetrics metrics(edit()->font());
        // With the cursor at 3 and offset 1, x is the cursor's centre plus the width of one
        // character minus that of three, so two characters to its left.
        const int x = cursor.center().x() + metrics.horizontalAdvance(text.left(offset)) -
                      metrics.horizontalAdvance(text.left(edit()->cursorPosition()));
        return QRect(edit()->mapToGlobal(QPoint(x, cursor.top())),
                     QSize(metrics.horizontalAdvance(text.at(offset)), cursor.height()));
    }

    int offsetAtPoint(const QPoint& point) const override
    {
        // This is a cursor position, so it can equal the text's length, for which characterRect()
        // returns an empty rectangle.
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        // The box scrolls to keep its cursor in view; going to the start last makes sure the start
        // is visible even if the whole range does not fit. The user's cursor stays there.
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        edit()->setText(edit()->text().remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString& text) override
    {
        edit()->setText(edit()->text().insert(offset, text));
        // setText() leaves the cursor at the end, so it is put back behind the insertion: "34"
        // inserted at 1 leaves it at 3.
        edit()->setCursorPosition(offset + int(text.size()));
    }
    void replaceText(int startOffset, int endOffset, const QString& text) override
    {
        edit()->setText(edit()->text().replace(startOffset, endOffset - startOffset, text));
    }
};

} // namespace

bool EditNeedsOwnAccessible()
{
    // Asked once, of a line edit with Qt's own interface. Its text is not
    // shown, so Qt lays none out: the first box asks this as it is made,
    // and a text laid out here would be the window's first, in the default
    // font, which nothing in the window uses (in the browser about 10 ms of
    // the start). Were Qt to tell a box without shown text otherwise than
    // one with, the answer could only err towards the boxes' own interface,
    // which reports their text rightly either way.
    static const bool needed = [] {
        QLineEdit probe;
        probe.setEchoMode(QLineEdit::NoEcho);
        probe.setText(QStringLiteral("12"));
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&probe);
        QAccessibleTextInterface* text = accessible ? accessible->textInterface() : nullptr;
        if (!text)
            return false;
        int start = -1;
        int end = -1;
        text->attributes(0, &start, &end);
        return end <= 0;
    }();
    return needed;
}

QAccessibleInterface* CreateEditAccessible(QWidget* edit)
{
    // `edit` must really be a QLineEdit, as the cast is not checked. The new interface is handed
    // over to the caller.
    return new TEditAccessible(static_cast<QLineEdit*>(edit));
}

void Announce(QWidget* source, const QString& message)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    QAccessibleAnnouncementEvent event(source, message);
    QAccessible::updateAccessibility(&event);
#else
    Q_UNUSED(source);
    Q_UNUSED(message);
#endif
}
