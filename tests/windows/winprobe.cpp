// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of tests/system/test_windows.py: asks Windows about the
// program's windows and types and clicks into them as a user would, through
// Windows' own interfaces, and prints what it finds as UTF-8.
//
//   winprobe list                     every visible top-level window, a line each:
//                                     title, class, x y width height, enabled, owner's title, state
//   winprobe wait TITLE [SECONDS]     until a visible window so titled is there (status 1: none came)
//   winprobe gone TITLE [SECONDS]     until no visible window is so titled
//   winprobe rect TITLE               its outer frame as Windows reports it: x y width height
//   winprobe state TITLE              normal, maximized or minimized
//   winprobe focus TITLE              makes it the foreground window
//   winprobe type TEXT                types TEXT into the foreground window
//   winprobe key KEY...               presses keys: tab, shift+tab, return, escape, space, ctrl+a, ctrl+c, alt+f4
//   winprobe closebox TITLE           clicks the close box in its title bar
//   winprobe sysclose TITLE           chooses "Close" from its system menu
//   winprobe clipboard                the clipboard's text
//   winprobe start SHOW PROGRAM       runs PROGRAM with the show command SHOW (SW_...) in its
//                                     start-up information, as a shortcut does; its exit status
//   winprobe modules TITLE            the modules (EXE and DLLs) loaded in the process of the
//                                     window so titled, a full path a line
//   winprobe texts TITLE              the texts of its child windows (a message box's), a line each
//   winprobe batch                    reads commands from its standard input, a line each with
//                                     the arguments above separated by tabs, in UTF-8; after each
//                                     command's output a line "winprobe status N" with its status.
//                                     One Wine process for a whole check, not one for every key.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

void print(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

std::wstring titleOf(HWND window)
{
    std::wstring title(std::size_t(::GetWindowTextLengthW(window)) + 1, L'\0');
    title.resize(std::size_t(::GetWindowTextW(window, title.data(), int(title.size()))));
    return title;
}

std::vector<HWND> visibleWindows()
{
    std::vector<HWND> windows;
    ::EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            if (::IsWindowVisible(window))
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

HWND findWindow(const std::wstring& title)
{
    for (HWND window : visibleWindows())
        if (titleOf(window) == title)
            return window;
    return nullptr;
}

const char* stateOf(HWND window)
{
    return ::IsZoomed(window) ? "maximized" : ::IsIconic(window) ? "minimized" : "normal";
}

std::string rectOf(HWND window)
{
    RECT r{};
    ::GetWindowRect(window, &r);
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + " " +
           std::to_string(r.bottom - r.top);
}

bool waitFor(const std::wstring& title, double seconds, bool present)
{
    for (int i = 0; i < int(seconds * 20); ++i) {
        if ((findWindow(title) != nullptr) == present)
            return true;
        ::Sleep(50);
    }
    return (findWindow(title) != nullptr) == present;
}

void send(std::vector<INPUT> inputs)
{
    ::SendInput(UINT(inputs.size()), inputs.data(), sizeof(INPUT));
    ::Sleep(50);
}

INPUT keyInput(WORD key, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

bool pressKey(const std::wstring& name)
{
    std::vector<WORD> modifiers;
    std::wstring rest = name;
    for (const auto& [prefix, key] : {std::pair<std::wstring, WORD>{L"shift+", VK_SHIFT},
                                      {L"ctrl+", VK_CONTROL},
                                      {L"alt+", VK_MENU}}) {
        if (rest.rfind(prefix, 0) == 0) {
            modifiers.push_back(key);
            rest = rest.substr(prefix.size());
        }
    }
    WORD key = 0;
    if (rest == L"tab")
        key = VK_TAB;
    else if (rest == L"return")
        key = VK_RETURN;
    else if (rest == L"escape")
        key = VK_ESCAPE;
    else if (rest == L"space")
        key = VK_SPACE;
    else if (rest == L"f4")
        key = VK_F4;
    else if (rest.size() == 1 && rest[0] >= L'a' && rest[0] <= L'z')
        key = WORD(L'A' + (rest[0] - L'a'));
    else
        return false;
    std::vector<INPUT> inputs;
    for (WORD modifier : modifiers)
        inputs.push_back(keyInput(modifier, false));
    inputs.push_back(keyInput(key, false));
    inputs.push_back(keyInput(key, true));
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        inputs.push_back(keyInput(*it, true));
    send(inputs);
    return true;
}

void typeText(const std::wstring& text)
{
    for (wchar_t unit : text) {
        INPUT down{};
        down.type = INPUT_KEYBOARD;
        down.ki.wScan = WORD(unit);
        down.ki.dwFlags = KEYEVENTF_UNICODE;
        INPUT up = down;
        up.ki.dwFlags |= KEYEVENTF_KEYUP;
        send({down, up});
    }
}

bool clickCloseBox(HWND window)
{
    // The close box is the title bar's rightmost button: the point there
    // that the window itself calls its close box.
    TITLEBARINFO bar{};
    bar.cbSize = sizeof bar;
    if (!::GetTitleBarInfo(window, &bar))
        return false;
    const int y = (bar.rcTitleBar.top + bar.rcTitleBar.bottom) / 2;
    for (int x = bar.rcTitleBar.right - 2; x > bar.rcTitleBar.right - 3 * ::GetSystemMetrics(SM_CXSIZE); --x) {
        const LRESULT hit = ::SendMessageW(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
        if (hit != HTCLOSE)
            continue;
        ::SetCursorPos(x - 4, y);
        ::Sleep(50);
        INPUT down{};
        down.type = INPUT_MOUSE;
        down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        INPUT up = down;
        up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
        send({down, up});
        return true;
    }
    return false;
}

std::wstring clipboardText()
{
    for (int attempt = 0; attempt < 40 && !::OpenClipboard(nullptr); ++attempt)
        ::Sleep(50);
    std::wstring text;
    if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
            text = chars;
            ::GlobalUnlock(data);
        }
    }
    ::CloseClipboard();
    return text;
}

std::vector<std::wstring> modulesOf(HWND window)
{
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    std::vector<std::wstring> paths;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, id);
    if (!process)
        return paths;
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (::EnumProcessModulesEx(process, modules.data(), DWORD(modules.size() * sizeof(HMODULE)), &needed,
                               LIST_MODULES_ALL)) {
        modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
        for (HMODULE module : modules) {
            std::wstring path(32768, L'\0');
            path.resize(::GetModuleFileNameExW(process, module, path.data(), DWORD(path.size())));
            paths.push_back(path);
        }
    }
    ::CloseHandle(process);
    return paths;
}

std::vector<std::wstring> childTexts(HWND window)
{
    std::vector<std::wstring> texts;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM found) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(titleOf(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

int usage()
{
    print("usage: winprobe list | wait TITLE [SECONDS] | gone TITLE [SECONDS] | rect TITLE | state TITLE | "
          "focus TITLE | type TEXT | key KEY... | closebox TITLE | sysclose TITLE | clipboard | start SHOW PROGRAM | "
          "modules TITLE | texts TITLE");
    return 2;
}

} // namespace

std::wstring wide(const std::string& bytes)
{
    if (bytes.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    std::wstring text(std::size_t(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), size);
    return text;
}

// One line of the standard input without its line end; false at its end.
bool readLine(std::string& line)
{
    line.clear();
    char c = 0;
    DWORD read = 0;
    while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &c, 1, &read, nullptr) && read == 1) {
        if (c == '\n')
            return true;
        if (c != '\r')
            line += c;
    }
    return !line.empty();
}

int run(const std::vector<std::wstring>& args);

int batch()
{
    std::string line;
    while (readLine(line)) {
        std::vector<std::wstring> args{L"winprobe"};
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            args.push_back(wide(line.substr(start, tab - start)));
        args.push_back(wide(line.substr(start)));
        print("winprobe status " + std::to_string(run(args)));
    }
    return 0;
}

int run(const std::vector<std::wstring>& argv)
{
    const int argc = int(argv.size());
    if (argc < 2)
        return usage();
    const std::wstring command = argv[1];
    const std::wstring argument = argc > 2 ? argv[2] : L"";
    const double seconds = argc > 3 ? _wtof(argv[3].c_str()) : 20.0;

    if (command == L"batch")
        return batch();
    if (command == L"list") {
        for (HWND window : visibleWindows()) {
            wchar_t className[256] = {};
            ::GetClassNameW(window, className, 256);
            HWND owner = ::GetWindow(window, GW_OWNER);
            print(utf8(titleOf(window)) + "\t" + utf8(className) + "\t" + rectOf(window) + "\t" +
                  (::IsWindowEnabled(window) ? "enabled" : "disabled") + "\t" +
                  (owner ? utf8(titleOf(owner)) : std::string()) + "\t" + stateOf(window));
        }
        return 0;
    }
    if (command == L"wait" && argc >= 3)
        return waitFor(argument, seconds, true) ? 0 : 1;
    if (command == L"gone" && argc >= 3)
        return waitFor(argument, seconds, false) ? 0 : 1;
    if (command == L"type" && argc == 3) {
        typeText(argument);
        return 0;
    }
    if (command == L"key" && argc >= 3) {
        for (int i = 2; i < argc; ++i)
            if (!pressKey(argv[std::size_t(i)]))
                return usage();
        return 0;
    }
    if (command == L"start" && argc == 4) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = WORD(_wtoi(argv[2].c_str()));
        std::wstring line = L"\"" + std::wstring(argv[3]) + L"\"";
        PROCESS_INFORMATION process{};
        if (!::CreateProcessW(argv[3].c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return 127;
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 1;
        ::GetExitCodeProcess(process.hProcess, &status);
        return int(status);
    }
    if (command == L"clipboard") {
        print(utf8(clipboardText()));
        return 0;
    }
    if (argc != 3)
        return usage();
    HWND window = findWindow(argument);
    if (!window) {
        print("no window '" + utf8(argument) + "'");
        return 1;
    }
    if (command == L"rect") {
        print(rectOf(window));
    } else if (command == L"state") {
        print(stateOf(window));
    } else if (command == L"focus") {
        ::SetForegroundWindow(window);
    } else if (command == L"closebox") {
        return clickCloseBox(window) ? 0 : 1;
    } else if (command == L"modules") {
        for (const std::wstring& path : modulesOf(window))
            print(utf8(path));
    } else if (command == L"texts") {
        for (const std::wstring& text : childTexts(window))
            print(utf8(text));
    } else if (command == L"sysclose") {
        ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else {
        return usage();
    }
    return 0;
}

int main()
{
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (!argv)
        return usage();
    return run(std::vector<std::wstring>(argv, argv + argc));
}
