// The engine's Windows embedding library, bound from "data" at start-up before anything else runs, the
// way a linked library would be.
#pragma once

#include "tavimo_engine.h"

#include <string>

struct EngineApi {
    TavimoViewControllerCreateFn createViewController = nullptr;
    TavimoViewControllerReleaseFn releaseViewController = nullptr;
    TavimoViewControllerGetEngineFn controllerEngine = nullptr;
    TavimoViewControllerGetViewFn controllerView = nullptr;
    TavimoViewGetWindowFn viewWindow = nullptr;
    TavimoViewControllerHandleTopLevelMessageFn handleTopLevelMessage = nullptr;
    TavimoViewControllerForceRedrawFn forceRedraw = nullptr;
    TavimoEngineReloadSystemFontsFn reloadSystemFonts = nullptr;
    TavimoEngineSetNextFrameCallbackFn setNextFrameCallback = nullptr;
    TavimoEngineGetRegistrarFn registrarForPlugin = nullptr;
    TavimoGetDpiForMonitorFn dpiForMonitor = nullptr;
    TavimoResyncOutputStreamsFn resyncOutputStreams = nullptr;
};

// The folder of this executable, never the current directory.
std::wstring ExecutableFolder();

// Loads a library from a full path, looking for its own dependencies beside it and in the system folder
// only. Returns nullptr when it cannot be loaded.
HMODULE LoadLibraryFrom(const std::wstring& path);

// Binds every export of the engine library in dataFolder. Returns an empty text when all are there,
// otherwise what is missing.
std::wstring BindEngineLibrary(const std::wstring& dataFolder);

// The bound engine; all entries are null before a successful bind.
const EngineApi& Engine();

// The DPI of a monitor as the engine sees it (96 while no engine is bound).
unsigned int MonitorDpi(HMONITOR monitor);
