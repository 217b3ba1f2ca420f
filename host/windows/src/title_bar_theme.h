// The title bar follows the user's Windows app theme (dark or light).
#pragma once

#include <windows.h>

void ApplyTitleBarTheme(HWND window);
