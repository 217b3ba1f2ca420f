// The UI engine behind the Windows host, on Qt. The host loads it from "data" and reaches it only through
// tavimo_engine.h: it makes the application object, loads the app library and puts the app's root view into
// a plain Win32 container that the host makes the child of its window. The host's own message loop drives
// Qt's event dispatcher until the app starts; from then on Qt's loop runs nested inside it.

#include "engine_host.h"
#include "view_container.h"

#include "platform/application_setup.h"
#include "platform/host_api.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <shellscalingapi.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

std::wstring ModulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(module, path.data(), DWORD(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

QString Folder(const std::wstring& path) { return QFileInfo(QString::fromStdWString(path)).absolutePath(); }

HMODULE ThisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ThisModule), &module);
    return module;
}

// The arguments the application object keeps pointers into, for the whole run.
std::vector<std::string> g_arguments;
std::vector<char*> g_argv;
int g_argc = 0;

void Report(const QString& why) {
    std::fprintf(stderr, "Tavimo Manager could not start: %s\n", qPrintable(why));
    std::fflush(stderr);
}

}  // namespace

struct TavimoView {
    tavimo::ViewContainer container;
};

struct TavimoEngine final : tavimo::EngineHost {
    QWidget* view() const override { return root; }
    HWND topLevelWindow() const override {
        HWND top = GetAncestor(window->container.handle(), GA_ROOT);
        return top == window->container.handle() ? nullptr : top;
    }
    void setTopLevelHandler(TopLevelHandler handler) override { topLevelHandler = std::move(handler); }

    TavimoView* window = nullptr;
    QPointer<QWidget> root;
    QLibrary appLibrary;
    tavimo::TavimoAppStart start = nullptr;
    tavimo::TavimoHost host;
    TopLevelHandler topLevelHandler;
    TavimoFrameCallback frameCallback = nullptr;
    void* frameData = nullptr;
    std::map<std::string, std::unique_ptr<TavimoPluginRegistrar>> registrars;
    bool started = false;
    bool running = false;
};

struct TavimoViewController {
    TavimoView view;
    TavimoEngine engine;
};

namespace {

// Once the host's loop runs: the app starts, and Qt's own loop runs inside the host's until the host's
// window is gone. Qt turns the host's quit message into its own quit and keeps it, so it is posted again
// for the host's loop.
void Run(TavimoViewController* controller) {
    TavimoEngine& engine = controller->engine;
    if (engine.start(&engine.host) != 0) {
        Report(QStringLiteral("the app library did not start"));
        PostQuitMessage(1);
        return;
    }
    engine.running = true;
    const int code = QApplication::exec();
    engine.running = false;
    PostQuitMessage(code);
}

}  // namespace

extern "C" {

__declspec(dllexport) TavimoViewController* TavimoViewControllerCreate(int width, int height,
                                                                       const TavimoEngineProject* project) {
    if (!project || !project->app_library_path || QCoreApplication::instance())
        return nullptr;
    const std::wstring executable = ModulePath(nullptr);
    g_arguments = {QString::fromStdWString(executable).toStdString()};
    for (int i = 0; i < project->entry_argument_count; ++i)
        g_arguments.emplace_back(project->entry_arguments[i] ? project->entry_arguments[i] : "");
    g_argv.clear();
    for (std::string& argument : g_arguments)
        g_argv.push_back(argument.data());
    g_argv.push_back(nullptr);
    g_argc = int(g_arguments.size());

    // Qt's plug-ins (platforms\, styles\, …) lie beside this library in "data", not beside the executable,
    // and so does every DLL that the app library and the plug-ins load after it.
    const QString engineFolder = Folder(ModulePath(ThisModule()));
    SetDllDirectoryW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(engineFolder).utf16()));
    QCoreApplication::setLibraryPaths({engineFolder});
    tavimo::prepareApplication();
    new QApplication(g_argc, g_argv.data());  // lives until the process ends
    tavimo::styleApplication();

    auto controller = std::make_unique<TavimoViewController>();
    TavimoEngine& engine = controller->engine;
    engine.window = &controller->view;

    // The project names the app library by its place in "data"; the library's own suffix is the system's.
    const QDir executableFolder(Folder(executable));
    const QFileInfo library(executableFolder.absoluteFilePath(QString::fromWCharArray(project->app_library_path)));
    engine.appLibrary.setFileName(library.absoluteDir().absoluteFilePath(library.completeBaseName()));
    engine.start = reinterpret_cast<tavimo::TavimoAppStart>(engine.appLibrary.resolve(tavimo::tavimoAppStartSymbol));
    if (!engine.start) {
        Report(engine.appLibrary.errorString());
        return nullptr;
    }

    engine.root = new QWidget;
    if (!controller->view.container.create(engine.root, width, height))
        return nullptr;
    QObject::connect(&controller->view.container, &tavimo::ViewContainer::firstFrame, [e = &engine] {
        if (e->frameCallback)
            e->frameCallback(e->frameData);
    });
    engine.host.argc = g_argc;
    engine.host.argv = g_argv.data();
    engine.host.window = engine.root;
    engine.host.dataDir = library.absolutePath();
    return controller.release();
}

__declspec(dllexport) void TavimoViewControllerRelease(TavimoViewController* controller) {
    if (!controller)
        return;
    // The host releases from its window's destruction, which arrives while Qt's loop is on the stack: the
    // loop ends with the host's quit message, and the Qt objects end with the process.
    if (controller->engine.running) {
        controller->view.container.detach();
        return;
    }
    delete controller->engine.root;
    delete controller;
}

__declspec(dllexport) TavimoEngine* TavimoViewControllerGetEngine(TavimoViewController* controller) {
    return controller ? &controller->engine : nullptr;
}

__declspec(dllexport) TavimoView* TavimoViewControllerGetView(TavimoViewController* controller) {
    return controller ? &controller->view : nullptr;
}

__declspec(dllexport) HWND TavimoViewGetWindow(TavimoView* view) { return view ? view->container.handle() : nullptr; }

__declspec(dllexport) BOOL TavimoViewControllerHandleTopLevelMessage(TavimoViewController* controller, HWND window,
                                                                     UINT message, WPARAM wparam, LPARAM lparam,
                                                                     LRESULT* result) {
    if (!controller || !result)
        return FALSE;
    TavimoEngine& engine = controller->engine;
    if (message == WM_CLOSE) {
        // Closing under an open dialog would delete the view beneath the dialog's own loop: the dialog
        // comes forward instead.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            modal->activateWindow();
            *result = 0;
            return TRUE;
        }
        controller->view.container.detach();
    }
    if (engine.topLevelHandler) {
        if (const std::optional<LRESULT> answer = engine.topLevelHandler(window, message, wparam, lparam)) {
            *result = *answer;
            return TRUE;
        }
    }
    return FALSE;
}

__declspec(dllexport) void TavimoViewControllerForceRedraw(TavimoViewController* controller) {
    if (!controller)
        return;
    TavimoEngine& engine = controller->engine;
    if (engine.root)
        engine.root->update();
    if (!engine.started) {
        engine.started = true;
        QTimer::singleShot(0, [controller] { Run(controller); });
    }
}

__declspec(dllexport) void TavimoEngineReloadSystemFonts(TavimoEngine*) {
    if (QCoreApplication::instance())
        QCoreApplication::postEvent(qApp, new QEvent(QEvent::ApplicationFontChange));
}

__declspec(dllexport) void TavimoEngineSetNextFrameCallback(TavimoEngine* engine, TavimoFrameCallback callback,
                                                            void* user_data) {
    if (!engine)
        return;
    engine->frameCallback = callback;
    engine->frameData = user_data;
    engine->window->container.awaitFrame();
}

__declspec(dllexport) TavimoPluginRegistrar* TavimoEngineGetRegistrar(TavimoEngine* engine, const char* plugin_name) {
    if (!engine || !plugin_name)
        return nullptr;
    std::unique_ptr<TavimoPluginRegistrar>& registrar = engine->registrars[plugin_name];
    if (!registrar) {
        registrar = std::make_unique<TavimoPluginRegistrar>();
        registrar->name = plugin_name;
        registrar->host = engine;
    }
    return registrar.get();
}

__declspec(dllexport) UINT TavimoGetDpiForMonitor(HMONITOR monitor) {
    UINT x = 96, y = 96;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return 96;
    return x;
}

__declspec(dllexport) void TavimoResyncOutputStreams(void) {
    std::ios_base::sync_with_stdio(true);
    std::cout.clear();
    std::cerr.clear();
}

}  // extern "C"
