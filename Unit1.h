// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The calculator's one window.
//
// TForm1 is built from TForm1::Layout: six entry boxes (the numerators and
// denominators of two fractions and of the result), six labels and five
// buttons. The four operator buttons read Edit1..Edit4 as 32-bit integers,
// combine the fractions with wrap-around and write the unreduced result to
// Edit5 and Edit6; a box that does not hold an integer raises EConvertError,
// which the application shows in an error box. "Beenden" closes the window
// and with it the program.

#include "components/Forms.h"

class TForm1 : public TForm {
public:
    TEdit* Edit1 = nullptr;
    TEdit* Edit2 = nullptr;
    TEdit* Edit3 = nullptr;
    TEdit* Edit4 = nullptr;
    TEdit* Edit5 = nullptr;
    TEdit* Edit6 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;
    TButton* Button3 = nullptr;
    TButton* Button4 = nullptr;
    TButton* Button5 = nullptr;

    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void Button5Click(TObject* Sender);

    static const TFormLayout<TForm1> Layout;
};

extern TForm1* Form1;
