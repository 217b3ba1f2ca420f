// Looks up an export of a loaded library as a typed function pointer.
#pragma once

#include <windows.h>

template <typename Function>
Function ProcAddress(HMODULE library, const char* name) {
    // GetProcAddress hands out a generic function pointer; the caller names the real type.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
