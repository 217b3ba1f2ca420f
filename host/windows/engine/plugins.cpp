// The six native plug-in libraries the host loads from "data": each registers the Qt implementation of its
// role with the app's registry (core/platform/plugins.h). One source, built once per plug-in; the objects
// live as long as the process, as the host's plug-ins do.

#include "engine_host.h"

#include "platform/chunked_secure_storage.h"
#include "platform/loaded_print_dialog.h"
#include "platform/plugins.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_screen_info.h"
#include "platform/qt/qt_secure_storage.h"
#include "platform/qt/qt_url_opener.h"
#include "win32_window_manager.h"

TAVIMO_PLUGIN_ENTRY {
    if (!registrar || !registrar->host)
        return;
    [[maybe_unused]] QWidget* view = registrar->host->view();
#if defined(TAVIMO_PLUGIN_FILE_DIALOGS)
    tavimo::Plugins::registerFileDialogs(new tavimo::QtFileDialogs(view));
#elif defined(TAVIMO_PLUGIN_SECURE_STORAGE)
    // A Credential Manager entry holds at most 2,560 bytes; a sign-in with many salons is longer.
    tavimo::Plugins::registerSecureStorage(
        new tavimo::ChunkedSecureStorage(std::make_unique<tavimo::QtSecureStorage>(), 2560));
#elif defined(TAVIMO_PLUGIN_PRINT_DIALOG)
    tavimo::Plugins::registerPrintDialog(new tavimo::LoadedPrintDialog(view));
#elif defined(TAVIMO_PLUGIN_SCREEN_INFO)
    tavimo::Plugins::registerScreenInfo(new tavimo::QtScreenInfo);
#elif defined(TAVIMO_PLUGIN_WEB_ADDRESS)
    tavimo::Plugins::registerUrlOpener(new tavimo::QtUrlOpener);
#elif defined(TAVIMO_PLUGIN_WINDOW_MANAGER)
    tavimo::Plugins::registerWindowManager(new tavimo::Win32WindowManager(*registrar->host));
#else
#error "TAVIMO_PLUGIN_<role> names the plug-in this library is"
#endif
}
