/*
 * Gives the process its own console, reopens the C output streams on it, then brings the C++
 * streams and, once bound, the engine's into line.
 */
#include "debug_console.h"

#include "engine_library.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <iostream>

void OpenDebugConsole() {
    if (!AllocConsole()) {
        return;
    }
    FILE* reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stdout) != 0) {
        _dup2(_fileno(stdout), 1);
    }
    if (freopen_s(&reopened, "CONOUT$", "w", stderr) != 0) {
        _dup2(_fileno(stdout), 2);
    }
    std::ios::sync_with_stdio();
    if (Engine().resyncOutputStreams) {
        Engine().resyncOutputStreams();
    }
}
