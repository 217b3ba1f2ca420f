#include "title_bar_theme.h"

#include <dwmapi.h>

namespace {

// The desktop window manager's immersive dark mode attribute; older SDK headers do not name it.
constexpr DWORD kImmersiveDarkModeAttribute = 20;

}  // namespace

void ApplyTitleBarTheme(HWND window) {
    DWORD useLightTheme = 0;
    DWORD size = sizeof(useLightTheme);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &useLightTheme, &size) != ERROR_SUCCESS) {
        return;  // no setting: the title bar stays as the system draws it
    }
    const BOOL dark = useLightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, kImmersiveDarkModeAttribute, &dark, sizeof(dark));
}
