#pragma once
// Checks of the settings bodies that need no database: Base64 and PNG pictures, colours, clock times.

#include <optional>
#include <string>
#include <string_view>

namespace tavimo::devserver {

// Standard Base64 with padding, nothing else (no blanks, no line breaks, no URL alphabet); none otherwise.
std::optional<std::string> decodeBase64Strict(std::string_view text);

// Standard Base64 with padding.
std::string encodeBase64(std::string_view bytes);

struct PngSize {
    unsigned width = 0;
    unsigned height = 0;
};
// The size from a PNG's signature and header chunk; none when the bytes are no PNG.
std::optional<PngSize> pngSize(std::string_view bytes);

// "#" and six hex digits of either case.
bool isHexColour(std::string_view text);

// "HH:MM" with two digits each, 00:00 to 23:59: minutes since midnight; none otherwise.
std::optional<int> clockMinutes(std::string_view text);

// Loosely an address: one "@" with text before it and a dot in the part after it, no blanks.
bool looksLikeEmail(std::string_view text);

} // namespace tavimo::devserver
