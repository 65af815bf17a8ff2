// SPDX-License-Identifier: GPL-3.0-or-later
// A stand-in for a system DLL, as someone might leave one beside a program
// in the Downloads folder: tests/system/test_windows.py builds it under the names
// of the DLLs a program might load, every function of the real DLL exported
// by the name the program would ask for, and plants it. Once loaded, it
// leaves a file NAME.loaded beside itself, and every function does nothing.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved)
{
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        WCHAR path[MAX_PATH + 8];
        DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
        while (length > 0 && path[length - 1] != L'.')
            --length;
        if (length > 0) {
            lstrcpyW(path + length, L"loaded");
            CloseHandle(CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL));
        }
    }
    return TRUE;
}

// What every export of the stand-in runs.
__declspec(dllexport) int standin(void)
{
    return 0;
}
