/*
 * Loads the engine DLL at run time and keeps its exports in one process-wide table.
 * BindEngineLibrary() fills a local table and copies it to boundEngine only when every name was
 * found, so callers of Engine() do not see a half-filled one. Failures come back as text for the
 * caller to report.
 */
#include "engine_library.h"

#include "proc_address.h"

namespace {

EngineApi boundEngine;

// Adds an absent name to missing instead of stopping, so one message can list them all, separated
// by commas. Widening char by char is enough for the plain ASCII export names.
template <typename Function>
bool Bind(HMODULE library, const char* name, Function& target, std::wstring& missing) {
    target = ProcAddress<Function>(library, name);
    if (!target) {
        missing += missing.empty() ? L"" : L", ";
        missing += std::wstring(name, name + std::char_traits<char>::length(name));
    }
    return target != nullptr;
}

}  // namespace

std::wstring ExecutableFolder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return L".";
        }
        // A truncated path returns the full buffer size, so only a smaller length is complete.
        // Otherwise the buffer doubles, from 260 to 520 and on, and the call is repeated.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::wstring::size_type slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring(L".") : path.substr(0, slash);
}

HMODULE LoadLibraryFrom(const std::wstring& path) {
    // No error box for a missing or damaged library: the caller reports it and ends the program.
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryExW(path.c_str(), nullptr,
                                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    // The error mode belongs to the whole process, so the earlier one is put back whether or not
    // the load worked.
    SetErrorMode(previous);
    return library;
}

std::wstring BindEngineLibrary(const std::wstring& dataFolder) {
    const std::wstring path = dataFolder + L"\\" + TAVIMO_ENGINE_LIBRARY;
    HMODULE library = LoadLibraryFrom(path);
    if (!library) {
        return L"cannot load " + path;
    }
    EngineApi api;
    std::wstring missing;
    Bind(library, TAVIMO_VIEW_CONTROLLER_CREATE, api.createViewController, missing);
    Bind(library, TAVIMO_VIEW_CONTROLLER_RELEASE, api.releaseViewController, missing);
    Bind(library, TAVIMO_VIEW_CONTROLLER_GET_ENGINE, api.controllerEngine, missing);
    Bind(library, TAVIMO_VIEW_CONTROLLER_GET_VIEW, api.controllerView, missing);
    Bind(library, TAVIMO_VIEW_GET_WINDOW, api.viewWindow, missing);
    Bind(library, TAVIMO_VIEW_CONTROLLER_HANDLE_TOP_LEVEL_MESSAGE, api.handleTopLevelMessage, missing);
    Bind(library, TAVIMO_VIEW_CONTROLLER_FORCE_REDRAW, api.forceRedraw, missing);
    Bind(library, TAVIMO_ENGINE_RELOAD_SYSTEM_FONTS, api.reloadSystemFonts, missing);
    Bind(library, TAVIMO_ENGINE_SET_NEXT_FRAME_CALLBACK, api.setNextFrameCallback, missing);
    Bind(library, TAVIMO_ENGINE_GET_REGISTRAR, api.registrarForPlugin, missing);
    Bind(library, TAVIMO_GET_DPI_FOR_MONITOR, api.dpiForMonitor, missing);
    Bind(library, TAVIMO_RESYNC_OUTPUT_STREAMS, api.resyncOutputStreams, missing);
    if (!missing.empty()) {
        // The pointers already in api die with the library, which is why they have not been
        // published yet.
        FreeLibrary(library);
        return path + L" lacks " + missing;
    }
    // The library stays loaded for the life of the process.
    boundEngine = api;
    return {};
}

const EngineApi& Engine() { return boundEngine; }

unsigned int MonitorDpi(HMONITOR monitor) {
    return boundEngine.dpiForMonitor ? boundEngine.dpiForMonitor(monitor) : USER_DEFAULT_SCREEN_DPI;
}
