// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The error box: a small modal dialog with the stop icon, a message and one
// OK button, which stays readable whatever the message holds.

#include "components/Errors.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <string>
#include <vector>

// A message as the box lays it out, and the way back to the message.
//  - It is one left-to-right paragraph: control characters and line or
//    paragraph separators are shown as visible symbols.
//  - The quoted part sits inside a first-strong isolate (FSI ... PDI), its
//    own isolates balanced, so that right-to-left letters or bidi controls
//    in it cannot reorder the program's words around it.
//  - A very long run without a break opportunity gets an invisible one
//    (ZERO WIDTH SPACE) every BreakEvery characters: Qt's wrapping "at word
//    boundaries or anywhere" takes time quadratic in the length of a run.
struct TBoxText {
    QString display;
    QString source;             // per display character: the message's character
    std::vector<bool> inserted; // per display character: added for layout only

    static constexpr int BreakEvery = 256;
    static TBoxText Make(const std::string& message, TQuote quote);

    // The message's text behind display[from, to).
    QString SourceOf(qsizetype from, qsizetype to) const;
};

class TErrorBox : public QDialog {
    Q_OBJECT

public:
    // `message` is shown exactly, `quote` marks the outside text in it.
    TErrorBox(const QString& title, const std::string& message, TQuote quote, QWidget* owner);

    const QString& Message() const { return message_; }
    const TBoxText& Text() const { return text_; }
    QPlainTextEdit* TextView() const { return view_; }
    QPushButton* OkButton() const { return ok_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void fitToScreen();

    QString message_;
    TBoxText text_;
    QPlainTextEdit* view_;
    QPushButton* ok_;
};
