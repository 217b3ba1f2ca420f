/*
 * Binds each plug-in library's registration entry into a file-wide table, then hands each entry
 * the engine's registrar for its name. Binding has to come first and return an empty text, because
 * registration calls the stored pointers without checking them.
 */
#include "native_plugins.h"

#include "engine_library.h"
#include "proc_address.h"

namespace {

struct NativePlugin {
    const char* registrarName;
    const wchar_t* library;
    TavimoPluginRegisterFn registerWith;
};

// The order is the app's: it looks its plug-ins up in the order they were registered.
NativePlugin plugins[] = {
    {"FileDialogsPlugin", L"file_dialogs_plugin.dll", nullptr},
    {"SecureStoragePlugin", L"secure_storage_plugin.dll", nullptr},
    {"PrintDialogPlugin", L"print_dialog_plugin.dll", nullptr},
    {"ScreenInfoPlugin", L"screen_info_plugin.dll", nullptr},
    {"WebAddressPlugin", L"web_address_plugin.dll", nullptr},
    {"WindowManagerPlugin", L"window_manager_plugin.dll", nullptr},
};

}  // namespace

std::wstring BindNativePlugins(const std::wstring& dataFolder) {
    std::wstring missing;
    for (NativePlugin& plugin : plugins) {
        const std::wstring path = dataFolder + L"\\" + plugin.library;
        HMODULE library = LoadLibraryFrom(path);
        plugin.registerWith = library ? ProcAddress<TavimoPluginRegisterFn>(library, TAVIMO_PLUGIN_REGISTER) : nullptr;
        // A library that does not load and one that lacks the entry end up the same here. The loop
        // goes on, so one start names every missing path, separated by commas.
        if (!plugin.registerWith) {
            missing += (missing.empty() ? L"" : L", ") + path;
        }
    }
    return missing.empty() ? std::wstring() : L"no plug-in entry in " + missing;
}

void RegisterNativePlugins(TavimoEngine* engine) {
    for (const NativePlugin& plugin : plugins) {
        plugin.registerWith(Engine().registrarForPlugin(engine, plugin.registrarName));
    }
}
