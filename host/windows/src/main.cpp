// The Windows program the user starts: opens the hidden top-level window, starts the UI engine with the
// app library inside it, registers the native plug-ins and runs the message loop until the window closes.
// The app shows the window when it is ready.

#include "debug_console.h"
#include "engine_library.h"
#include "engine_project.h"
#include "engine_window.h"
#include "native_plugins.h"
#include "text_routines.h"
#include "window_geometry.h"

#include <windows.h>

#include <objbase.h>

#include <memory>

namespace {

// Says why the program cannot start where someone may read it: a console or pipe it was started with,
// and a debugger. No message box.
void ReportStartFailure(const std::wstring& why) {
    const std::wstring text = L"tavimo_manager: " + why + L"\n";
    OutputDebugStringW(text.c_str());
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error == nullptr || error == INVALID_HANDLE_VALUE) {
        return;
    }
    DWORD written = 0;
    if (GetFileType(error) == FILE_TYPE_CHAR && WriteConsoleW(error, text.c_str(), DWORD(text.size()), &written, nullptr)) {
        return;
    }
    const std::string utf8 = WideToUtf8(text.c_str());
    WriteFile(error, utf8.data(), DWORD(utf8.size()), &written, nullptr);
}

WorkArea PrimaryWorkArea() {
    RECT area{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
        area = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    return {area.left, area.top, area.right, area.bottom};
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    // The engine and plug-in libraries are bound first, as linked libraries would be; a missing one is
    // reported once there is somewhere to write to.
    const std::wstring dataFolder = ExecutableFolder() + L"\\data";
    std::wstring bindError = BindEngineLibrary(dataFolder);
    if (bindError.empty()) {
        bindError = BindNativePlugins(dataFolder);
    }

    if (!AttachConsole(ATTACH_PARENT_PROCESS) && IsDebuggerPresent()) {
        OpenDebugConsole();
    }
    if (!bindError.empty()) {
        ReportStartFailure(bindError);
        return 1;
    }

    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    EngineProject project(L"data");
    project.SetEntryArguments(GetLaunchArguments());

    auto window = std::make_unique<EngineWindow>(project);

    const WorkArea area = PrimaryWorkArea();
    const POINT corner{area.left, area.top};
    const WindowGeometry geometry =
        InitialWindowGeometry(area, MonitorDpi(MonitorFromPoint(corner, MONITOR_DEFAULTTOPRIMARY)));
    if (!window->OpenWindow(L"Tavimo Manager", {geometry.x, geometry.y}, {geometry.width, geometry.height})) {
        window.reset();
        return 1;
    }
    window->SetQuitWhenClosed(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    window.reset();
    return 0;
}
