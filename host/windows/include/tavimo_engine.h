/* What the host program needs of the UI engine's Windows embedding library and of the native plug-in
 * libraries. The host binds these by name at start-up from the DLLs in the "data" folder beside it, so
 * any engine that exports them can stand behind the program (the tests put a recording one there).
 *
 * Paths in TavimoEngineProject are relative to the host executable's folder; the engine resolves them
 * against that folder, never against the current directory. */
#ifndef TAVIMO_ENGINE_H
#define TAVIMO_ENGINE_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TavimoViewController TavimoViewController;
typedef struct TavimoEngine TavimoEngine;
typedef struct TavimoView TavimoView;
typedef struct TavimoPluginRegistrar TavimoPluginRegistrar;

typedef struct TavimoEngineProject {
    const wchar_t* assets_path;      /* the engine's assets folder */
    const wchar_t* icu_data_path;    /* the ICU data file */
    const wchar_t* app_library_path; /* the app library the engine starts */
    const char* entry_point;         /* empty or NULL: the app library's default entry */
    int entry_argument_count;
    const char* const* entry_arguments; /* UTF-8, handed to the entry point */
} TavimoEngineProject;

typedef void (*TavimoFrameCallback)(void* user_data);

/* Creates and starts an engine running the project's app library in a view of width x height physical
 * pixels. Returns NULL when the engine cannot start. */
typedef TavimoViewController* (*TavimoViewControllerCreateFn)(int width, int height,
                                                              const TavimoEngineProject* project);
/* Shuts the engine down and frees the controller, its engine and its view. */
typedef void (*TavimoViewControllerReleaseFn)(TavimoViewController* controller);
typedef TavimoEngine* (*TavimoViewControllerGetEngineFn)(TavimoViewController* controller);
typedef TavimoView* (*TavimoViewControllerGetViewFn)(TavimoViewController* controller);
typedef HWND (*TavimoViewGetWindowFn)(TavimoView* view);
/* Offers a message of the top-level window to the engine first. Returns nonzero when the engine answered
 * it, with the answer in *result. */
typedef BOOL (*TavimoViewControllerHandleTopLevelMessageFn)(TavimoViewController* controller, HWND window,
                                                            UINT message, WPARAM wparam, LPARAM lparam,
                                                            LRESULT* result);
typedef void (*TavimoViewControllerForceRedrawFn)(TavimoViewController* controller);
typedef void (*TavimoEngineReloadSystemFontsFn)(TavimoEngine* engine);
typedef void (*TavimoEngineSetNextFrameCallbackFn)(TavimoEngine* engine, TavimoFrameCallback callback,
                                                   void* user_data);
typedef TavimoPluginRegistrar* (*TavimoEngineGetRegistrarFn)(TavimoEngine* engine, const char* plugin_name);
typedef UINT (*TavimoGetDpiForMonitorFn)(HMONITOR monitor);
/* Re-attaches the engine's own output streams after the host reopened stdout and stderr. */
typedef void (*TavimoResyncOutputStreamsFn)(void);

/* The engine library's file inside "data" and the names of its exports, one per type above. */
#define TAVIMO_ENGINE_LIBRARY L"tavimo_engine.dll"
#define TAVIMO_VIEW_CONTROLLER_CREATE "TavimoViewControllerCreate"
#define TAVIMO_VIEW_CONTROLLER_RELEASE "TavimoViewControllerRelease"
#define TAVIMO_VIEW_CONTROLLER_GET_ENGINE "TavimoViewControllerGetEngine"
#define TAVIMO_VIEW_CONTROLLER_GET_VIEW "TavimoViewControllerGetView"
#define TAVIMO_VIEW_GET_WINDOW "TavimoViewGetWindow"
#define TAVIMO_VIEW_CONTROLLER_HANDLE_TOP_LEVEL_MESSAGE "TavimoViewControllerHandleTopLevelMessage"
#define TAVIMO_VIEW_CONTROLLER_FORCE_REDRAW "TavimoViewControllerForceRedraw"
#define TAVIMO_ENGINE_RELOAD_SYSTEM_FONTS "TavimoEngineReloadSystemFonts"
#define TAVIMO_ENGINE_SET_NEXT_FRAME_CALLBACK "TavimoEngineSetNextFrameCallback"
#define TAVIMO_ENGINE_GET_REGISTRAR "TavimoEngineGetRegistrar"
#define TAVIMO_GET_DPI_FOR_MONITOR "TavimoGetDpiForMonitor"
#define TAVIMO_RESYNC_OUTPUT_STREAMS "TavimoResyncOutputStreams"

/* Every plug-in library in "data" exports one registration entry of this name, which takes the registrar
 * the engine hands out under the plug-in's name. */
typedef void (*TavimoPluginRegisterFn)(TavimoPluginRegistrar* registrar);
#define TAVIMO_PLUGIN_REGISTER "TavimoPluginRegister"

#ifdef __cplusplus
}
#endif

#endif /* TAVIMO_ENGINE_H */
