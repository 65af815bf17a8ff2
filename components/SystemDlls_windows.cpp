// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: where every program file of the project takes its DLLs from.
//
// Windows looks for a DLL that is not one of its KnownDLLs in the program's
// own folder first, so a program run from the Downloads folder would load
// whatever DLL of the name lies there. Hence:
//  - Every DLL that Qt and the C++ runtime import and that is not a KnownDLL
//    is delay-loaded (cmake/Windows.cmake links them through import libraries
//    of its own), and the helper below loads it from System32 alone, the
//    first time one of its functions is called. The Direct3D DLLs that Qt
//    links for drawing the program never does are then never loaded at all;
//    the one question Qt asks Direct3D regardless, the program answers.
//  - Before any code of the program runs, even the C runtime's, the search
//    for DLLs that Qt loads by name at run time is set to System32.
// A system DLL that the program needs and Windows lacks ends the program
// with a message naming it, not with a crash.
//
// Nothing calls into this file: the linker takes the helper for the delay-
// loaded imports, and Windows calls the TLS callback. It is linked into
// every program, test suite and benchmark built for Windows.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <d3d9.h>
#include <delayimp.h>

#include <string>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

void NTAPI restrictDllSearch(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

template <class T>
T* atRva(RVA rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(&__ImageBase) + rva);
}

std::wstring wide(const char* text)
{
    std::wstring result;
    for (; *text; ++text)
        result += wchar_t(static_cast<unsigned char>(*text));
    return result;
}

[[noreturn]] void systemDllMissing(const char* dll, const char* function)
{
    std::wstring text = L"Bruchrechner braucht ";
    if (function)
        text += L"die Funktion \u201E" + wide(function) + L"\u201C der Systembibliothek \u201E" + wide(dll) +
                L"\u201C, die diesem Windows fehlt.";
    else
        text += L"die Systembibliothek \u201E" + wide(dll) + L"\u201C, die diesem Windows fehlt.";
    text += L" Das Programm wird beendet.";
    ::MessageBoxW(nullptr, text.c_str(), L"Bruchrechner", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    ::ExitProcess(1);
}

// Qt's Windows platform asks Direct3D 9 for the graphics card whenever it
// creates a window, to keep OpenGL windows off a screen where one graphics
// driver crashed. The program's Qt has no OpenGL, and asking would bring
// Direct3D and the graphics driver into the process, so the program answers
// itself: no Direct3D 9 here, which Qt takes as no graphics card known.
IDirect3D9* WINAPI noDirect3D9(UINT)
{
    return nullptr;
}

struct OwnAnswer {
    const char* dll;
    const char* function;
    FARPROC address;
};
const OwnAnswer ownAnswers[] = {
    // Through void (*)(), the function type that stands for any.
    {"d3d9.dll", "Direct3DCreate9", reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(noDirect3D9))},
};

FARPROC ownAnswer(const char* dll, const char* function)
{
    for (const OwnAnswer& answer : ownAnswers)
        if (::lstrcmpiA(dll, answer.dll) == 0 && ::lstrcmpA(function, answer.function) == 0)
            return answer.address;
    return nullptr;
}

// One thread at a time binds an import: the slots of several imports may
// share a page, whose protection is lifted while one is written.
SRWLOCK bindingLock = SRWLOCK_INIT;

} // namespace

// Called by Windows before the program's entry point, as the first of the
// TLS callbacks (the C runtime's own come after it, in .CRT$XLC and later).
__attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK bruchRestrictDllSearch = restrictDllSearch;

// Binds one delay-loaded import on its first call. The import libraries
// made by MinGW's dlltool describe each DLL by addresses relative to the
// image (dlattrRva), and keep the import slots in the read-only import
// section.
extern "C" FARPROC WINAPI __delayLoadHelper2(PCImgDelayDescr descriptor, FARPROC* slot)
{
    const char* dll = atRva<const char>(descriptor->rvaDLLName);
    auto* module = atRva<HMODULE>(descriptor->rvaHmod);
    const auto* slots = atRva<IMAGE_THUNK_DATA>(descriptor->rvaIAT);
    const auto* names = atRva<IMAGE_THUNK_DATA>(descriptor->rvaINT);
    const IMAGE_THUNK_DATA& name = names[reinterpret_cast<IMAGE_THUNK_DATA*>(slot) - slots];
    const bool byOrdinal = IMAGE_SNAP_BY_ORDINAL(name.u1.Ordinal);
    const char* function = byOrdinal ? MAKEINTRESOURCEA(IMAGE_ORDINAL(name.u1.Ordinal))
                                     : atRva<IMAGE_IMPORT_BY_NAME>(RVA(name.u1.AddressOfData))->Name;

    ::AcquireSRWLockExclusive(&bindingLock);
    FARPROC address = byOrdinal ? nullptr : ownAnswer(dll, function);
    if (!address && !*module)
        *module = ::LoadLibraryExA(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!address && *module)
        address = ::GetProcAddress(*module, function);
    DWORD protection = 0;
    if (address && ::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
        *slot = address;
        ::VirtualProtect(slot, sizeof *slot, protection, &protection);
    }
    const bool loaded = *module != nullptr;
    ::ReleaseSRWLockExclusive(&bindingLock);

    if (!address)
        systemDllMissing(dll, loaded && !byOrdinal ? function : nullptr);
    return address;
}
