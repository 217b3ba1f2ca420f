/* Stands in for the system's dwmapi.dll beside the host under test (Wine's own does not implement the
 * immersive dark mode attribute), recording each attribute the host sets. */
#include "test_log.h"

__declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND window, DWORD attribute, LPCVOID value,
                                                           DWORD size) {
    char className[128] = "";
    GetClassNameA(window, className, sizeof(className));
    if (size == sizeof(BOOL) && value) {
        test_log("dwm-attribute attribute=%lu value=%d class=%s", (unsigned long)attribute, *(const BOOL*)value,
                 className);
    } else {
        test_log("dwm-attribute attribute=%lu size=%lu class=%s", (unsigned long)attribute, (unsigned long)size,
                 className);
    }
    return S_OK;
}
