/*
 * Turns UTF-16 text and the process's command line into UTF-8. GetLaunchArguments splits the
 * command line and passes each argument through WideToUtf8.
 */
#include "text_routines.h"

#include <windows.h>

#include <shellapi.h>

#include <cwchar>
#include <memory>

namespace {

bool IsHighSurrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

struct LocalFreeDeleter {
    void operator()(wchar_t** list) const { LocalFree(list); }
};

}  // namespace

std::string WideToUtf8(const wchar_t* text) {
    if (!text) {
        return {};
    }
    std::size_t length = wcsnlen(text, kMaxConvertedUnits);
    // A cut through a surrogate pair would leave half a character and make the whole text invalid:
    // the cut moves before the pair instead.
    if (length == kMaxConvertedUnits && IsHighSurrogate(text[length - 1]) && IsLowSurrogate(text[length])) {
        --length;
    }
    const int units = static_cast<int>(length);
    // The first call only measures. With WC_ERR_INVALID_CHARS a lone surrogate makes it return 0
    // instead of being replaced; a length of 0 also returns 0, so both give the empty text.
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, nullptr, 0, nullptr, nullptr);
    if (size <= 0) {
        return {};
    }
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, units, utf8.data(), size, nullptr, nullptr) == 0) {
        return {};
    }
    return utf8;
}

std::vector<std::string> GetLaunchArguments() {
    int count = 0;
    const std::unique_ptr<wchar_t*, LocalFreeDeleter> arguments(CommandLineToArgvW(GetCommandLineW(), &count));
    if (!arguments) {
        return {};
    }
    std::vector<std::string> result;
    // Index 0 is the program's name. An argument that cannot be converted still adds an empty
    // entry, so later ones keep their positions.
    for (int i = 1; i < count; ++i) {
        result.push_back(WideToUtf8(arguments.get()[i]));
    }
    return result;
}
