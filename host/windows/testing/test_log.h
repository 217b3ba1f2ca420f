/* The recording doubles (test engine, test plug-ins, the DWM recorder) append one line per call to the
 * file named by TAVIMO_TEST_LOG, in the order the calls happen. */
#ifndef TAVIMO_TEST_LOG_H
#define TAVIMO_TEST_LOG_H

#include <windows.h>

#include <stdarg.h>
#include <stdio.h>

static inline void test_log(const char* format, ...) {
    wchar_t path[MAX_PATH];
    DWORD length = GetEnvironmentVariableW(L"TAVIMO_TEST_LOG", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        return;
    }
    FILE* file = _wfopen(path, L"ab");
    if (!file) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    vfprintf(file, format, arguments);
    va_end(arguments);
    fputc('\n', file);
    fclose(file);
}

/* The registrar the test engine hands out: test plug-ins read the name it was asked for. */
struct TavimoPluginRegistrar {
    char name[64];
};

#endif
