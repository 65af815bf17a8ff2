// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1.h"

#include "components/Conversions.h"
#include "components/Int32.h"

#include <cstdint>

// Adds, subtracts, multiplies and divides two fractions typed into the form's boxes. Each operator
// handler takes the same path: readFractions copies the four operand boxes into the variables
// below, the handler computes the result pair from them, and writeResult shows and announces it.
// The handlers share those variables, so the read must come first. Layout ties each control to its
// field and each button to its handler.
TForm1* Form1 = nullptr;

namespace {

// These outlive a click. If a read fails part-way, the operands already stored are new and the
// others still old; the next operator click reads all four again before it computes.
std::int32_t Numerator1 = 0;
std::int32_t Numerator2 = 0;
std::int32_t Denominator1 = 0;
std::int32_t Denominator2 = 0;
std::int32_t ResultDenominator = 0;
std::int32_t ResultNumerator = 0;

// Reads a/b and c/d; the first box that holds no integer ends the operation.
void readFractions(const TForm1& form)
{
    // A failed conversion leaves the click handler before writeResult, so Edit5 and Edit6 keep
    // what they showed.
    Numerator1 = StrToInt(form.Edit1->Text());
    Denominator1 = StrToInt(form.Edit2->Text());
    Numerator2 = StrToInt(form.Edit3->Text());
    Denominator2 = StrToInt(form.Edit4->Text());
}

void writeResult(TForm1& form)
{
    form.Edit5->SetText(IntToStr(ResultNumerator));
    form.Edit6->SetText(IntToStr(ResultDenominator));
    form.Announce("Ergebnis: " + IntToStr(ResultNumerator) + " durch " + IntToStr(ResultDenominator));
}

constexpr TFontDef Verdana{"Verdana", -19};
constexpr TFontDef VerdanaBold{"Verdana", -19, true};
constexpr TFontDef Tahoma{"Tahoma", -19};
constexpr int NoTab = -1;

} // namespace

// clang-format off
const TFormLayout<TForm1> TForm1::Layout{
    "Form1", 0, 0, 566, 209, {"Tahoma", -11},
    {
        // field           name       left top  w   h   caption     font         tab click                  accessible name
        {&TForm1::Edit1,   "Edit1",   112, 64,  49, 31, "",         Tahoma,      0,  nullptr,               "Zahl 1, Zähler"},
        {&TForm1::Edit2,   "Edit2",   112, 112, 49, 31, "",         Tahoma,      1,  nullptr,               "Zahl 1, Nenner"},
        {&TForm1::Edit3,   "Edit3",   240, 64,  49, 31, "",         Tahoma,      2,  nullptr,               "Zahl 2, Zähler"},
        {&TForm1::Edit4,   "Edit4",   240, 112, 49, 31, "",         Tahoma,      3,  nullptr,               "Zahl 2, Nenner"},
        {&TForm1::Edit5,   "Edit5",   336, 64,  49, 31, "",         Tahoma,      4,  nullptr,               "Ergebnis, Zähler"},
        {&TForm1::Edit6,   "Edit6",   336, 112, 49, 31, "",         Tahoma,      5,  nullptr,               "Ergebnis, Nenner"},
        {&TForm1::Label1,  "Label1",  104, 24,  61, 23, "Zahl 1",   Verdana,     NoTab},
        {&TForm1::Label2,  "Label2",  232, 24,  61, 23, "Zahl 2",   Verdana,     NoTab},
        {&TForm1::Label3,  "Label3",  336, 24,  83, 23, "Ergebnis", Verdana,     NoTab},
        {&TForm1::Label4,  "Label4",  24,  72,  61, 23, "Zähler",   Verdana,     NoTab},
        {&TForm1::Label5,  "Label5",  16,  120, 68, 23, "Nenner",   Verdana,     NoTab},
        {&TForm1::Label6,  "Label6",  304, 88,  16, 23, "=",        Verdana,     NoTab},
        {&TForm1::Button1, "Button1", 176, 48,  49, 25, "+",        VerdanaBold, 6,  &TForm1::Button1Click, "Addieren"},
        {&TForm1::Button2, "Button2", 176, 80,  49, 25, "-",        VerdanaBold, 7,  &TForm1::Button2Click, "Subtrahieren"},
        {&TForm1::Button3, "Button3", 176, 112, 49, 25, "*",        VerdanaBold, 8,  &TForm1::Button3Click, "Multiplizieren"},
        {&TForm1::Button4, "Button4", 176, 144, 49, 25, "/",        VerdanaBold, 9,  &TForm1::Button4Click, "Dividieren"},
        {&TForm1::Button5, "Button5", 448, 128, 97, 41, "Beenden",  Verdana,     10, &TForm1::Button5Click, "Beenden"},
    },
};
// clang-format on

void TForm1::Button1Click(TObject*)
{
    readFractions(*this);
    // Cross-multiplies to a common denominator: 1/2 + 1/3 gives 1*3 + 2*1 = 5 over 2*3 = 6.
    // Nothing is cancelled, so 1/2 + 1/2 gives 4/4.
    ResultNumerator = WrapAdd(WrapMul(Numerator1, Denominator2), WrapMul(Denominator1, Numerator2));
    ResultDenominator = WrapMul(Denominator1, Denominator2);
    writeResult(*this);
}

void TForm1::Button2Click(TObject*)
{
    readFractions(*this);
    // The operand order matters here: 1/2 - 1/3 gives 1*3 - 2*1 = 1 over 6.
    ResultNumerator = WrapSub(WrapMul(Numerator1, Denominator2), WrapMul(Denominator1, Numerator2));
    ResultDenominator = WrapMul(Denominator1, Denominator2);
    writeResult(*this);
}

void TForm1::Button3Click(TObject*)
{
    readFractions(*this);
    ResultNumerator = WrapMul(Numerator1, Numerator2);
    ResultDenominator = WrapMul(Denominator1, Denominator2);
    writeResult(*this);
}

void TForm1::Button4Click(TObject*)
{
    readFractions(*this);
    // Multiplies by the reciprocal: 1/2 divided by 3/4 gives 1*4 over 2*3, that is 4/6. A negative
    // Numerator2 puts the sign in the denominator: with -3 the result is 4/-6.
    ResultNumerator = WrapMul(Numerator1, Denominator2);
    ResultDenominator = WrapMul(Denominator1, Numerator2);
    writeResult(*this);
}

void TForm1::Button5Click(TObject*)
{
    // Ending the event loop is left to the OnClosed callback that TApplication::adopt sets on the
    // first form.
    Close();
}
