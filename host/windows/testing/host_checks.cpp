// Checks of the host's own routines and resources that need Windows itself; the host tests run this under
// Wine beside tavimo_manager.exe. One line per check, "ok <name>" or "fail <name>: <what>", and the exit
// code is the number of failures.

#include "text_routines.h"
#include "win32_window.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

int failures = 0;

// The caller builds detail whether or not the check passes; it is printed only on failure.
void Report(const char* name, bool ok, const std::string& detail = {}) {
    if (ok) {
        std::printf("ok %s\n", name);
    } else {
        ++failures;
        std::printf("fail %s: %s\n", name, detail.c_str());
    }
}

// Two digits per byte, high half first, so "ok" becomes "6f6b" and the output stays plain ASCII
// whatever the text holds. The unsigned loop variable keeps bytes from 0x80 up from giving a
// negative index into digits.
std::string Hex(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// Child and parent both use this form, so argument lists can be compared as text: "one" and "two
// words" give "[6f6e65 74776f20776f726473]". The space inside an argument is hex too, so a real
// space only separates arguments.
std::string Joined(const std::vector<std::string>& parts) {
    std::string out = "[";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += ' ';
        }
        out += Hex(parts[i]);
    }
    return out + "]";
}

std::wstring OwnPath() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    return std::wstring(path, length);
}

std::wstring Beside(const wchar_t* name) {
    std::wstring path = OwnPath();
    // The separator is kept. With none in the path, find_last_of gives npos, adding 1 wraps it to
    // 0, and the name stands alone.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// Runs this program again with commandLine as its whole command line; the child prints what
// GetLaunchArguments returned.
std::string ChildArguments(const std::wstring& commandLine) {
    // The handles are made inheritable because the child writes its standard output into this
    // pipe.
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return "(no pipe)";
    }
    // Only the write end is meant for the child, so the read end is taken out of inheritance
    // again.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line buffer, so it gets a copy that can be
    // changed.
    std::wstring line = commandLine;
    // The child inherits this environment and wmain sees the variable there. It is removed right
    // after the start, so it marks only the child.
    SetEnvironmentVariableW(L"TAVIMO_CHECK_CHILD", L"1");
    const std::wstring self = OwnPath();
    // The program's path is passed apart from the command line, so the first word of commandLine
    // can be any name, even a path that does not exist.
    const BOOL started =
        CreateProcessW(self.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableW(L"TAVIMO_CHECK_CHILD", nullptr);
    // The parent's write end has to be closed before reading. While it stays open the pipe never
    // reports its end, and the loop below would wait forever after the child exits.
    CloseHandle(writeEnd);
    std::string output;
    if (started) {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(readEnd, buffer, sizeof(buffer), &read, nullptr) && read > 0) {
            output.append(buffer, read);
        }
        // Waits at most 30 seconds. The output is read first, because a child blocked on a full
        // pipe would not exit.
        WaitForSingleObject(process.hProcess, 30000);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
    } else {
        output = "(not started)";
    }
    CloseHandle(readEnd);
    // Drops the line end that the child's printf adds, so the result compares equal to Joined.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) {
        output.pop_back();
    }
    return output;
}

void CheckWideToUtf8() {
    struct Case {
        const char* name;
        std::wstring text;
        bool absent;
        std::string expected;
    };
    // 40000 units are more than the limit of 32767, so the expected text is exactly 32767 letters.
    const std::wstring longAscii(40000, L'x');
    std::wstring longPairs;
    // 20000 pairs make 40000 units. High halves sit at even indexes, so the last unit within the
    // limit, index 32766, is one, and the cut moves back to 32766 units, which is 16383 whole
    // pairs.
    for (int i = 0; i < 20000; ++i) {
        longPairs += L"\xD83D\xDE00";  // U+1F600, two units each
    }
    std::string smiles;
    for (int i = 0; i < 16383; ++i) {
        smiles += "\xF0\x9F\x98\x80";
    }
    // The absent flag asks for a null pointer, which a std::wstring cannot express.
    const Case cases[] = {
        {"utf8-absent", L"", true, ""},
        {"utf8-empty", L"", false, ""},
        {"utf8-ascii", L"Tavimo Manager", false, "Tavimo Manager"},
        {"utf8-non-latin", L"\x041F\x0440\x0438\x0432\x0435\x0442 \x4E16\x754C \xD83D\xDE00", false,
         "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x98\x80"},
        {"utf8-lone-surrogate", L"a\xD800" L"b", false, ""},
        {"utf8-40000-units", longAscii, false, std::string(32767, 'x')},
        {"utf8-cut-keeps-pairs-whole", longPairs, false, smiles},
    };
    for (const Case& c : cases) {
        const std::string got = WideToUtf8(c.absent ? nullptr : c.text.c_str());
        // The byte counts cover the whole text while the hex shows only the first 32 bytes, which
        // keeps a failure on the long cases readable.
        Report(c.name, got == c.expected,
               "got " + std::to_string(got.size()) + " bytes " + Hex(got.substr(0, 32)) + ", want " +
                   std::to_string(c.expected.size()) + " bytes " + Hex(c.expected.substr(0, 32)));
    }
}

void CheckLaunchArguments() {
    struct Case {
        const char* name;
        std::wstring commandLine;
        std::string expected;
    };
    // Each expected list leaves out the program's name. In the last case the argument with a lone
    // surrogate becomes empty but keeps its place before "ok", giving "[ 6f6b]".
    const Case cases[] = {
        {"arguments-name-only", L"host_checks.exe", "[]"},
        {"arguments-empty", L"host_checks.exe \"\"", Joined({""})},
        {"arguments-ascii", L"host_checks.exe one \"two words\"", Joined({"one", "two words"})},
        {"arguments-non-latin", L"\"C:\\\x0422\\host_checks.exe\" \x0422\x0435\x0441\x0442",
         Joined({"\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82"})},
        {"arguments-lone-surrogate", L"host_checks.exe a\xDC00z ok", Joined({"", "ok"})},
    };
    for (const Case& c : cases) {
        const std::string got = ChildArguments(c.commandLine);
        Report(c.name, got == c.expected, "got " + got + ", want " + c.expected);
    }
}

// Makes the protected HandleMessage public, so a check can call it without going through
// WindowProcedure.
class ProbeWindow : public Win32Window {
public:
    using Win32Window::HandleMessage;
};

// Gives the check a window that has no Win32Window object behind it.
LRESULT CALLBACK PlainProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

void CheckDefaultProcedureHandle() {
    WNDCLASSW plainClass{};
    plainClass.lpfnWndProc = PlainProcedure;
    plainClass.hInstance = GetModuleHandleW(nullptr);
    plainClass.lpszClassName = L"TavimoCheckPlain";
    RegisterClassW(&plainClass);
    HWND plain = CreateWindowExW(0, L"TavimoCheckPlain", L"before", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    // A window object that holds no handle (as before WM_NCCREATE stored it and after WM_DESTROY cleared
    // it) still passes a message on with the message's own window.
    ProbeWindow probe;
    // The default procedure answers WM_SETTEXT by changing the title and returning TRUE. Had the
    // probe passed on its own null handle, the title would still be "before".
    const LRESULT result = probe.HandleMessage(plain, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"after"));
    wchar_t text[32] = L"";
    GetWindowTextW(plain, text, 32);
    Report("default-procedure-gets-own-handle", result == TRUE && std::wstring(text) == L"after",
           "result " + std::to_string(result) + ", title " + WideToUtf8(text));
    DestroyWindow(plain);
}

bool ClassRegistered(const wchar_t* name) {
    WNDCLASSEXW info{};
    info.cbSize = sizeof(info);
    return GetClassInfoExW(GetModuleHandleW(nullptr), name, &info) != 0;
}

// Follows the shared class through one object's life: it must outlive the closed window, because
// the object count is still 1, and go when the object is deleted and the count reaches 0. This
// needs every earlier Win32Window to be gone already, as the probe in the check before is when its
// function returns.
void CheckClassLifecycle() {
    auto* window = new ProbeWindow;
    const bool opened = window->OpenWindow(L"probe", {10, 10}, {200, 100});
    wchar_t name[128] = L"";
    // The name is read from the live window, since it cannot be asked for once the window is
    // destroyed.
    GetClassNameW(window->WindowHandle(), name, 128);
    const bool whileOpen = ClassRegistered(name);
    // Destroys the window directly instead of through Teardown, so the cleanup has to start from
    // WM_DESTROY.
    DestroyWindow(window->WindowHandle());
    const bool afterClose = ClassRegistered(name);
    const bool handleCleared = window->WindowHandle() == nullptr;
    delete window;
    const bool afterDelete = ClassRegistered(name);
    Report("class-follows-object-count", opened && whileOpen && afterClose && handleCleared && !afterDelete,
           "opened " + std::to_string(opened) + ", registered while open " + std::to_string(whileOpen) +
               ", after close " + std::to_string(afterClose) + ", after delete " + std::to_string(afterDelete));
}

std::wstring VersionString(const std::vector<char>& block, const wchar_t* key) {
    // The table's name joins language 0409 and code page 04e4, which is 1252 in decimal: the same
    // pair the translation check expects.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904e4\\") + key;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || length == 0) {
        return L"(none)";
    }
    // The value points into block; returning a std::wstring copies it out.
    return static_cast<const wchar_t*>(value);
}

void CheckResources() {
    const std::wstring host = Beside(L"tavimo_manager.exe");
    DWORD ignored = 0;
    // A file without version data gives size 0, hence an empty block, and the test below stops
    // before reading it.
    std::vector<char> block(GetFileVersionInfoSizeW(host.c_str(), &ignored));
    const bool haveBlock = !block.empty() && GetFileVersionInfoW(host.c_str(), 0, DWORD(block.size()), block.data());
    Report("version-block", haveBlock, "no version block in the host");
    if (haveBlock) {
        void* value = nullptr;
        UINT length = 0;
        // The length is tested before the two 16-bit words, language and then code page, are read.
        const bool translation = VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length) &&
                                 length >= 4 && static_cast<const WORD*>(value)[0] == 0x0409 &&
                                 static_cast<const WORD*>(value)[1] == 1252;
        Report("version-language-0409-1252", translation, "translation differs");
        const struct {
            const wchar_t* key;
            const wchar_t* expected;
        } fields[] = {
            {L"ProductName", L"Tavimo Manager"},   {L"FileDescription", L"Tavimo Manager"},
            {L"InternalName", L"Tavimo Manager"},  {L"CompanyName", L"Pendrix Labs"},
            {L"FileVersion", L"1.3.1+5"},          {L"ProductVersion", L"1.3.1+5"},
            {L"OriginalFilename", L"tavimo_manager.exe"},
        };
        // Collects every field that differs, so one failure line names them all.
        std::string wrong;
        for (const auto& field : fields) {
            const std::wstring got = VersionString(block, field.key);
            if (got != field.expected) {
                wrong += WideToUtf8(field.key) + "=" + WideToUtf8(got.c_str()) + " ";
            }
        }
        Report("version-fields", wrong.empty(), wrong);
        Report("version-legal-notice", VersionString(block, L"LegalCopyright") != L"(none)", "no legal notice");
    }

    // Opened as data only: its resources can be read, but none of the host's code runs.
    HMODULE module = LoadLibraryExW(host.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    Report("host-loads-as-resources", module != nullptr, "cannot open the host");
    if (!module) {
        return;
    }
    std::string sizes;
    if (HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */)) {
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
        // An icon group starts with three 16-bit words, the third being the count, at byte 4.
        // Entries of 14 bytes follow from byte 6, so the second begins at byte 20.
        const WORD count = data ? *reinterpret_cast<const WORD*>(data + 4) : 0;
        for (WORD i = 0; i < count; ++i) {
            // An entry's first byte is its width. A byte cannot hold 256, so that size is stored
            // as 0.
            const BYTE width = data[6 + 14 * i];
            sizes += std::to_string(width == 0 ? 256 : width) + " ";
        }
    }
    // Each size is followed by a space, hence the one at the end. The comparison also fixes the
    // order of the images.
    Report("icon-101-seven-sizes", sizes == "16 20 24 32 40 48 256 ", "sizes " + sizes);
    Report("icon-loads", LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 32, 32, 0) != nullptr,
           "icon 101 does not load at 32 px");

    std::string manifest;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */)) {
        const char* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // Resource data carries no terminating zero, so the length comes from SizeofResource.
        manifest.assign(text, SizeofResource(module, found));
    }
    // A plain text search, not XML parsing: a manifest with other quotes or spacing around these
    // settings would fail.
    const bool manifestOk = manifest.find("level=\"asInvoker\"") != std::string::npos &&
                            manifest.find(">PerMonitorV2<") != std::string::npos &&
                            manifest.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos;
    Report("manifest", manifestOk, manifest.empty() ? "no manifest" : "manifest lacks a setting");
    FreeLibrary(module);
}

}  // namespace

int wmain() {
    // This test has to come before the checks; otherwise each child would run them too and start
    // children of its own.
    if (GetEnvironmentVariableW(L"TAVIMO_CHECK_CHILD", nullptr, 0) > 0) {
        std::printf("%s\n", Joined(GetLaunchArguments()).c_str());
        return 0;
    }
    CheckWideToUtf8();
    CheckLaunchArguments();
    CheckDefaultProcedureHandle();
    CheckClassLifecycle();
    CheckResources();
    std::fflush(stdout);
    return failures;
}
