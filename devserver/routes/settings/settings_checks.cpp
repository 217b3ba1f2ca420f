/*
 * Checks and converts single values from settings requests, without shared state or a database.
 * The Base64 decoder and the PNG reader are made to be chained: the first gives the bytes whose
 * header the second measures. A value that fails comes back as none or false, never as an
 * exception about its content, so the caller chooses the words of the refusal.
 */
#include "settings_checks.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace tavimo::devserver {

std::string encodeBase64(std::string_view bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Each three bytes, or what is left of them, become four characters: 4 bytes need (4 + 2) / 3
    // * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        unsigned v = 0;
        // Missing bytes count as zero, so v always holds 24 bits to cut into four sixes.
        for (size_t k = 0; k < 3; ++k)
            v = (v << 8) | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        // n bytes fill n + 1 digits and "=" fills the rest. The single byte "M" (0x4D) gives the
        // values 19 and 16, so "TQ==".
        for (size_t k = 0; k < 4; ++k)
            out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// Accepts one spelling for each byte string: "TQ==" decodes to "M", but "TR==" is refused because
// R is 17 and its low four bits are not zero. Empty text is refused as well.
std::optional<std::string> decodeBase64Strict(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group. Elsewhere "=" is no
            // digit of the alphabet and ends in a refusal.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt; // a digit after padding
            v[k] = value(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const std::uint32_t n = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out.push_back(char((n >> 16) & 0xFF));
        // Each "=" stands for one byte less: two leave one byte, one leaves two.
        if (padding < 2)
            out.push_back(char((n >> 8) & 0xFF));
        if (padding < 1)
            out.push_back(char(n & 0xFF));
        // Canonical form only: the bits the padding hides must be zero.
        if ((padding == 1 && (v[2] & 0x3)) || (padding == 2 && (v[1] & 0xF)))
            return std::nullopt;
    }
    return out;
}

std::optional<PngSize> pngSize(std::string_view bytes) {
    static constexpr unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 33 bytes are the signature (8) and the whole header chunk: length 4, type 4, data 13,
    // checksum 4. After this test the fixed offsets below stay within the text.
    if (bytes.size() < 33)
        return std::nullopt;
    for (int i = 0; i < 8; ++i)
        if (static_cast<unsigned char>(bytes[i]) != signature[i])
            return std::nullopt;
    // PNG numbers have their highest byte first: 00 00 01 00 is 256. Going through unsigned char
    // keeps bytes from 0x80 up from being widened as negative numbers.
    auto u32 = [&](size_t at) {
        return (std::uint32_t(static_cast<unsigned char>(bytes[at])) << 24) |
               (std::uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 16) |
               (std::uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 8) |
               std::uint32_t(static_cast<unsigned char>(bytes[at + 3]));
    };
    // The header chunk must come first with its 13 bytes of data; the width then starts at byte 16
    // and the height at byte 20.
    if (u32(8) != 13 || bytes.substr(12, 4) != "IHDR")
        return std::nullopt;
    const PngSize size{u32(16), u32(20)};
    if (size.width == 0 || size.height == 0)
        return std::nullopt;
    return size;
}

bool isHexColour(std::string_view text) {
    if (text.size() != 7 || text[0] != '#')
        return false;
    for (size_t i = 1; i < 7; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

std::optional<int> clockMinutes(std::string_view text) {
    if (text.size() != 5 || text[2] != ':')
        return std::nullopt;
    for (size_t i : {0, 1, 3, 4})
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
    // "09:30" gives 9 * 60 + 30 = 570. "9:30" has already failed on its length, and "24:00" fails
    // below, so the latest time is 23:59.
    const int hours = (text[0] - '0') * 10 + (text[1] - '0');
    const int minutes = (text[3] - '0') * 10 + (text[4] - '0');
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return hours * 60 + minutes;
}

bool looksLikeEmail(std::string_view text) {
    const size_t at = text.find('@');
    if (at == std::string_view::npos || at == 0 || text.find('@', at + 1) != std::string_view::npos)
        return false;
    for (char c : text)
        if (std::isspace(static_cast<unsigned char>(c)))
            return false;
    const std::string_view domain = text.substr(at + 1);
    const size_t dot = domain.find('.');
    return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size();
}

} // namespace tavimo::devserver
