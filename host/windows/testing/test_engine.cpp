// A UI engine for the host's tests. It does at each role what a real engine would (creates a real child
// window of the size asked for, hands out a registrar per plug-in name, is offered the top-level window's
// messages) and records every call, in order, with its arguments (test_log.h).
//
// Switches, all environment variables:
//   TAVIMO_TEST_NO_ENGINE=1     the controller comes without an engine
//   TAVIMO_TEST_NO_VIEW=1       the controller comes without a view
//   TAVIMO_TEST_REFUSE_WINDOW=1 the host's top-level window cannot be created
//   TAVIMO_TEST_DPI=<n>         every monitor reports n DPI (else the system's answer)
//   TAVIMO_TEST_ANSWER=<n>      the engine answers top-level message n itself, with 42
//   TAVIMO_TEST_SCRIPT=<steps>  what the engine does once the message loop runs, ';'-separated:
//       state | size=W,H | dpi=D,L,T,R,B | activate | font | colour | theme=0|1|none | close
//     (without a script: state;close)

#include "tavimo_engine.h"
#include "test_log.h"

#include <objbase.h>
#include <shellscalingapi.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Embedded by value in the controller, so a pointer to it is good only until the controller is
// released. It owns its registrars through raw pointers, which TavimoViewControllerRelease
// deletes.
struct TavimoEngine {
    TavimoFrameCallback frameCallback = nullptr;
    std::vector<TavimoPluginRegistrar*> registrars;
};

// `window` stays null when the view class could not be registered or the window could not be
// created; the controller is handed out all the same.
struct TavimoView {
    HWND window = nullptr;
};

struct TavimoViewController {
    TavimoEngine engine;
    TavimoView view;
};

namespace {

constexpr wchar_t kViewClass[] = L"TavimoTestEngineView";
// Posted to the view to run one script step. It lies in the WM_APP range, so it cannot collide
// with a system message.
constexpr UINT kRunStep = WM_APP + 1;

// Set in DllMain on process attach, before any export can run; the view class and its window are
// registered under it.
HINSTANCE module = nullptr;
// Null until the first TavimoGetDpiForMonitor call installs the hook.
HHOOK creationHook = nullptr;
// Class of the first parentless window seen by CreationHook. It stays empty until then and is not
// overwritten later; DllMain reads it on unload.
wchar_t hostClass[128] = L"";
std::vector<std::string> script;
std::size_t nextStep = 0;

// Only the exact text "1" turns a switch on: unset, "0" and "true" all count as off. The
// environment is read afresh at each call.
bool Switch(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

std::string Utf8(const wchar_t* text) {
    if (!text) {
        return "(null)";
    }
    // A length of -1 makes the returned size include the terminator: L"ab" gives 3, hence a string
    // of 2 characters. A failed conversion gives 0 and ends as an empty string.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        // The terminator is written too; it lands on the string's own closing zero, just past its
        // last character.
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

// Hex keeps an argument with line breaks or non-ASCII bytes on one plain log line: "Az" becomes
// 417a. `text` must not be null.
std::string Hex(const char* text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char* c = text; *c; ++c) {
        out += digits[(static_cast<unsigned char>(*c) >> 4) & 0xF];
        out += digits[static_cast<unsigned char>(*c) & 0xF];
    }
    return out;
}

const char* Apartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    // The call fails on a thread where COM has not been initialised, which is what "none" reports.
    if (FAILED(CoGetApartmentType(&type, &qualifier))) {
        return "none";
    }
    // The process's first single-threaded apartment has a type of its own, MAINSTA, so both kinds
    // count as "sta".
    return type == APTTYPE_STA || type == APTTYPE_MAINSTA ? "sta" : type == APTTYPE_MTA ? "mta" : "other";
}

// Empty parts are kept: "a;;b" gives "a", "", "b", and "a;" gives "a", "". Empty text gives one
// empty part, because the loop also runs when `start` equals the size.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        const std::string::size_type end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return parts;
}

// Records every window created on the host's thread (a message box would show here) and, when asked,
// refuses the host's top-level window.
LRESULT CALLBACK CreationHook(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        // For this hook code `wparam` is the new window's handle and `lparam` points to its
        // creation data. The window exists by now, so its class name can be asked for.
        const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lparam)->lpcs;
        HWND window = reinterpret_cast<HWND>(wparam);
        wchar_t name[128] = L"";
        GetClassNameW(window, name, 128);
        // Leaves out the engine's own view and windows created with a parent.
        if (std::wcscmp(name, kViewClass) != 0 && create->hwndParent == nullptr) {
            if (!hostClass[0]) {  // the first is the host's; Wine adds its own IME window later
                std::wcscpy(hostClass, name);
            }
            test_log("create-window class=%s title=%s style=0x%08lx visible=%d x=%d y=%d w=%d h=%d", Utf8(name).c_str(),
                     Utf8(create->lpszName ? create->lpszName : L"").c_str(),
                     static_cast<unsigned long>(create->style), (create->style & WS_VISIBLE) ? 1 : 0, create->x,
                     create->y, create->cx, create->cy);
            // Comes after the class name is stored, so a refused window still yields the class
            // that DllMain checks on unload. A nonzero return makes the system destroy the window
            // and the creating call return null.
            if (Switch("TAVIMO_TEST_REFUSE_WINDOW")) {
                test_log("create-window refused");
                return 1;
            }
        }
    }
    return CallNextHookEx(creationHook, code, wparam, lparam);
}

const char* FocusName(HWND view) {
    // GetFocus sees only the calling thread's focus, so "none" can also mean that another program
    // has it.
    HWND focus = GetFocus();
    return focus == nullptr ? "none" : focus == view ? "view" : "other";
}

void LogState(HWND view) {
    HWND top = GetParent(view);
    RECT window{}, client{}, content{};
    GetWindowRect(top, &window);
    GetClientRect(top, &client);
    GetWindowRect(view, &content);
    // Turns the view's screen rectangle, taken as two points, into the top-level window's client
    // coordinates. A view that fills the client area from its corner therefore logs as 0,0
    // followed by the client size, wherever the window stands.
    MapWindowPoints(HWND_DESKTOP, top, reinterpret_cast<POINT*>(&content), 2);
    test_log("state window=%ld,%ld,%ld,%ld client=%ld,%ld view=%ld,%ld,%ld,%ld visible=%d focus=%s", window.left,
             window.top, window.right - window.left, window.bottom - window.top, client.right, client.bottom,
             content.left, content.top, content.right - content.left, content.bottom - content.top,
             IsWindowVisible(top) ? 1 : 0, FocusName(view));
}

// Writes the current user's registry value and sends no message about it. "none" deletes the
// value, which differs from 0; text that is not a number is stored as 0.
void SetLightTheme(const std::string& value) {
    constexpr wchar_t key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    if (value == "none") {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme");
    } else {
        const DWORD light = static_cast<DWORD>(std::atoi(value.c_str()));
        RegSetKeyValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", REG_DWORD, &light, sizeof(light));
    }
}

// Runs one step and then posts for the next, so the script advances by one step per message. A
// step with an unknown name or the wrong number of values is logged as unknown, and the script
// goes on.
void RunStep(HWND view, const std::string& step) {
    HWND top = GetParent(view);
    const std::string::size_type equals = step.find('=');
    const std::string name = step.substr(0, equals);
    // "size=800,600" gives two values and "activate" none, while "size=" gives one empty value and
    // so ends as an unknown step.
    const std::vector<std::string> values =
        equals == std::string::npos ? std::vector<std::string>() : Split(step.substr(equals + 1), ',');
    test_log("step %s", step.c_str());
    if (name == "state") {
        LogState(view);
    } else if (name == "size" && values.size() == 2) {
        // The size is that of the whole window, frame included; position, stacking order and
        // activation stay as they were.
        SetWindowPos(top, nullptr, 0, 0, std::atoi(values[0].c_str()), std::atoi(values[1].c_str()),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        LogState(view);
    } else if (name == "dpi" && values.size() == 5) {
        const int dpi = std::atoi(values[0].c_str());
        // The last four numbers are edges, not a width and height: dpi=144,10,20,1210,820 suggests
        // a window of 1200 by 800 at 10,20.
        RECT suggested{std::atoi(values[1].c_str()), std::atoi(values[2].c_str()), std::atoi(values[3].c_str()),
                       std::atoi(values[4].c_str())};
        // Sent, not posted: the host has finished handling the change when the state is logged,
        // and `suggested` is still alive while it does.
        SendMessageW(top, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        LogState(view);
    } else if (name == "activate") {
        // Takes the focus away first, so that a focus on the view in the state line afterwards
        // must come from the handling of WM_ACTIVATE.
        SetFocus(nullptr);
        test_log("focus-before=%s", FocusName(view));
        SendMessageW(top, WM_ACTIVATE, WA_ACTIVE, 0);
        LogState(view);
    } else if (name == "font") {
        // The logged result is what the host's window procedure returned. With
        // TAVIMO_TEST_ANSWER=29, the number of WM_FONTCHANGE, it shows whether the engine's 42 was
        // passed on.
        test_log("sent font result=%ld", static_cast<long>(SendMessageW(top, WM_FONTCHANGE, 0, 0)));
    } else if (name == "colour") {
        test_log("sent colour result=%ld",
                 static_cast<long>(SendMessageW(top, WM_DWMCOLORIZATIONCOLORCHANGED, 0, 0)));
    } else if (name == "theme" && values.size() == 1) {
        SetLightTheme(values[0]);
    } else if (name == "close") {
        // Posted, so the host handles the close from its message loop once this step has returned.
        PostMessageW(top, WM_CLOSE, 0, 0);
        return;  // nothing runs after the close
    } else {
        test_log("unknown-step %s", step.c_str());
    }
    // Going back through the message loop lets messages already posted to the thread be handled
    // before the next step.
    PostMessageW(view, kRunStep, 0, 0);
}

LRESULT CALLBACK ViewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_SETFOCUS:
        test_log("view-focus");
        return 0;
    case WM_SIZE:
        test_log("view-size w=%d h=%d", LOWORD(lparam), HIWORD(lparam));
        return 0;
    case kRunStep:
        // `nextStep` moves on before the step runs, so no step runs twice. Once the script is used
        // up nothing more is posted, and the chain ends.
        if (nextStep < script.size()) {
            RunStep(window, script[nextStep++]);
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool RegisterViewClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = ViewProcedure;
    windowClass.hInstance = module;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kViewClass;
    // A class left from an earlier controller in the same process counts as success.
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace

extern "C" {

__declspec(dllexport) UINT TavimoGetDpiForMonitor(HMONITOR monitor) {
    // The hook goes in with the first DPI query, so only windows created after it are recorded or
    // refused. It covers the calling thread alone, which must be the one that creates the host's
    // window.
    if (!creationHook) {
        creationHook = SetWindowsHookExW(WH_CBT, CreationHook, nullptr, GetCurrentThreadId());
    }
    UINT dpi = 96;
    // The fixed value applies whichever monitor is asked about, even a null one.
    if (const char* fixed = std::getenv("TAVIMO_TEST_DPI")) {
        dpi = static_cast<UINT>(std::atoi(fixed));
    } else {
        UINT dpiY = 96;
        GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi, &dpiY);
    }
    test_log("dpi monitor=%s dpi=%u", monitor ? "yes" : "none", dpi);
    return dpi;
}

__declspec(dllexport) TavimoViewController* TavimoViewControllerCreate(int width, int height,
                                                                       const TavimoEngineProject* project) {
    test_log("controller-create width=%d height=%d apartment=%s", width, height, Apartment());
    test_log("project assets=%s icu=%s app=%s entry=%s argc=%d", Utf8(project->assets_path).c_str(),
             Utf8(project->icu_data_path).c_str(), Utf8(project->app_library_path).c_str(),
             project->entry_point ? project->entry_point : "(null)", project->entry_argument_count);
    for (int i = 0; i < project->entry_argument_count; ++i) {
        test_log("argument index=%d hex=%s", i, Hex(project->entry_arguments[i]).c_str());
    }
    const char* script_text = std::getenv("TAVIMO_TEST_SCRIPT");
    // An empty variable counts as unset. The script starts again from its first step with each new
    // controller.
    script = Split(script_text && *script_text ? script_text : "state;close", ';');
    nextStep = 0;

    auto* controller = new TavimoViewController;
    if (RegisterViewClass()) {
        // Created in a message-only parent until the host attaches it to its window.
        controller->view.window = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                                  HWND_MESSAGE, nullptr, module, nullptr);
    }
    return controller;
}

__declspec(dllexport) void TavimoViewControllerRelease(TavimoViewController* controller) {
    test_log("controller-release");
    if (!controller) {
        return;
    }
    // Registrars live until here, so a plug-in must not use its own after the controller is
    // released.
    for (TavimoPluginRegistrar* registrar : controller->engine.registrars) {
        delete registrar;
    }
    if (controller->view.window) {
        DestroyWindow(controller->view.window);
    }
    delete controller;
}

__declspec(dllexport) TavimoEngine* TavimoViewControllerGetEngine(TavimoViewController* controller) {
    // Only the answer is withheld: the engine still exists inside the controller, which must be
    // released as usual.
    const bool none = Switch("TAVIMO_TEST_NO_ENGINE");
    test_log("controller-engine %s", none ? "none" : "given");
    return none ? nullptr : &controller->engine;
}

__declspec(dllexport) TavimoView* TavimoViewControllerGetView(TavimoViewController* controller) {
    const bool none = Switch("TAVIMO_TEST_NO_VIEW");
    test_log("controller-view %s", none ? "none" : "given");
    return none ? nullptr : &controller->view;
}

__declspec(dllexport) HWND TavimoViewGetWindow(TavimoView* view) {
    test_log("view-window");
    return view->window;
}

__declspec(dllexport) BOOL TavimoViewControllerHandleTopLevelMessage(TavimoViewController*, HWND, UINT message,
                                                                     WPARAM wparam, LPARAM, LRESULT* result) {
    // WM_SHOWWINDOW also arrives when a window is hidden; a nonzero `wparam` means it is being
    // shown.
    if (message == WM_SHOWWINDOW && wparam) {
        test_log("top-shown");
    }
    const char* answer = std::getenv("TAVIMO_TEST_ANSWER");
    // The number must be decimal, since atoi reads "0x1D" as 0. `*result` is written only when
    // TRUE is returned.
    if (answer && static_cast<UINT>(std::atoi(answer)) == message) {
        test_log("engine-answered message=%u", message);
        *result = 42;
        return TRUE;
    }
    return FALSE;
}

__declspec(dllexport) void TavimoViewControllerForceRedraw(TavimoViewController* controller) {
    HWND view = controller->view.window;
    // The parent's class name shows in the log whether the view had been moved into the host's
    // window by the time of this call.
    HWND parent = GetParent(view);
    wchar_t parentClass[128] = L"";
    GetClassNameW(parent, parentClass, 128);
    test_log("force-redraw view-parent=%s", Utf8(parentClass).c_str());
    LogState(view);
    // Starts the script. Because the message is posted, the first step waits until the host's
    // message loop runs.
    PostMessageW(view, kRunStep, 0, 0);
}

__declspec(dllexport) void TavimoEngineReloadSystemFonts(TavimoEngine*) { test_log("reload-fonts"); }

__declspec(dllexport) void TavimoEngineSetNextFrameCallback(TavimoEngine* engine, TavimoFrameCallback callback,
                                                            void*) {
    test_log("next-frame-callback set=%d", callback ? 1 : 0);
    engine->frameCallback = callback;
}

__declspec(dllexport) TavimoPluginRegistrar* TavimoEngineGetRegistrar(TavimoEngine* engine, const char* name) {
    test_log("registrar name=%s", name);
    // Each call makes a new registrar, even for a name asked for before. It starts zeroed and at
    // most 63 characters are copied, so the name stays terminated; a longer one is cut here but
    // logged whole.
    auto* registrar = new TavimoPluginRegistrar{};
    std::strncpy(registrar->name, name, sizeof(registrar->name) - 1);
    engine->registrars.push_back(registrar);
    return registrar;
}

__declspec(dllexport) void TavimoResyncOutputStreams() { test_log("resync-output-streams"); }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        module = instance;
        test_log("engine-loaded");
    } else if (reason == DLL_PROCESS_DETACH && hostClass[0]) {
        WNDCLASSEXW info{};
        info.cbSize = sizeof(info);
        // The class is looked up under the executable's module, where the host would have
        // registered it; 0 means that it was gone before the engine was unloaded.
        const BOOL registered = GetClassInfoExW(GetModuleHandleW(nullptr), hostClass, &info);
        test_log("engine-unloaded host-class-registered=%d", registered ? 1 : 0);
    }
    return TRUE;
}

}  // extern "C"
