// SPDX-License-Identifier: GPL-3.0-or-later
// The lower floor of the start-up benchmark for Windows: the calculator's
// window as Windows itself makes it, without Qt. One top-level window with
// 6 static texts, 6 edit boxes and 5 buttons, absolutely placed, fonts by
// pixel height.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

// Shows a native window of fixed controls whose clicks trigger nothing, and runs until that window
// is destroyed. wWinMain registers the window class, creates the top-level window hidden, fills it
// with child controls from a table and only then shows it. Its loop hands messages to the dialog
// handling first and dispatches the rest. Destruction reaches windowProc, which posts the quit
// message that ends the loop.
LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

HFONT font(const wchar_t* face, int weight)
{
    // A negative height selects the font by character height, 19 pixels without the internal
    // leading; a positive one would mean the whole cell.
    return ::CreateFontW(-19, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    // A system colour passed as a brush must be its index plus one, which keeps index 0 distinct
    // from a null brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"floor_win32";
    ::RegisterClassW(&windowClass);
    // The style lacks WS_VISIBLE, so nothing appears until ShowWindow. The 566 by 209 pixels
    // include the frame and title bar.
    HWND window = ::CreateWindowExW(0, L"floor_win32", L"floor_win32", WS_OVERLAPPEDWINDOW, 0, 0, 566, 209, nullptr,
                                    nullptr, instance, nullptr);

    // WM_SETFONT does not hand the font over to the control, so these handles must stay valid as
    // long as the controls use them.
    const HFONT verdana = font(L"Verdana", FW_NORMAL);
    const HFONT tahoma = font(L"Tahoma", FW_NORMAL);
    const HFONT bold = font(L"Verdana", FW_BOLD);
    const struct {
        const wchar_t* kind;
        const wchar_t* text;
        int left, top, width, height;
        HFONT font;
        DWORD style;
    } controls[] = {
        {L"STATIC", L"Zahl 1", 104, 24, 61, 23, verdana, 0},
        {L"STATIC", L"Zahl 2", 232, 24, 61, 23, verdana, 0},
        {L"STATIC", L"Ergebnis", 336, 24, 83, 23, verdana, 0},
        {L"STATIC", L"Z\u00e4hler", 24, 72, 61, 23, verdana, 0},
        {L"STATIC", L"Nenner", 16, 120, 68, 23, verdana, 0},
        {L"STATIC", L"=", 304, 88, 16, 23, verdana, 0},
        {L"EDIT", L"", 112, 64, 49, 31, tahoma, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {L"EDIT", L"", 112, 112, 49, 31, tahoma, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {L"EDIT", L"", 240, 64, 49, 31, tahoma, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {L"EDIT", L"", 240, 112, 49, 31, tahoma, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {L"EDIT", L"", 336, 64, 49, 31, tahoma, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {L"EDIT", L"", 336, 112, 49, 31, tahoma, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL},
        {L"BUTTON", L"+", 176, 48, 49, 25, bold, WS_TABSTOP | BS_PUSHBUTTON},
        {L"BUTTON", L"-", 176, 80, 49, 25, bold, WS_TABSTOP | BS_PUSHBUTTON},
        {L"BUTTON", L"*", 176, 112, 49, 25, bold, WS_TABSTOP | BS_PUSHBUTTON},
        {L"BUTTON", L"/", 176, 144, 49, 25, bold, WS_TABSTOP | BS_PUSHBUTTON},
        {L"BUTTON", L"Beenden", 448, 128, 97, 41, verdana, WS_TABSTOP | BS_PUSHBUTTON},
    };
    // Creation order is also the Tab order: the edit boxes column by column, then the buttons. The
    // static texts have no WS_TABSTOP and are passed over.
    for (const auto& c : controls) {
        HWND control = ::CreateWindowExW(0, c.kind, c.text, WS_CHILD | WS_VISIBLE | c.style, c.left, c.top, c.width,
                                         c.height, window, nullptr, instance, nullptr);
        ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), FALSE);
    }

    ::ShowWindow(window, show);
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 on an error; comparing with > 0 ends the
    // loop on both.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        // This moves the focus on Tab and the arrow keys. A message it has processed must not be
        // translated or dispatched again.
        if (!::IsDialogMessageW(window, &message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // For the quit message, wParam holds the code given to PostQuitMessage, here 0.
    return int(message.wParam);
}
