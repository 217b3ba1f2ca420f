// The command line and UTF-16 text as the app receives them: UTF-8.
#pragma once

#include <string>
#include <vector>

// The most UTF-16 code units of one text that are converted; the rest is dropped.
inline constexpr std::size_t kMaxConvertedUnits = 32767;

// The UTF-8 form of a zero-terminated UTF-16 text. None, an empty text or one that is not valid UTF-16
// gives the empty text. A longer text is cut to kMaxConvertedUnits first (never between the two halves
// of a surrogate pair).
std::string WideToUtf8(const wchar_t* text);

// The process's command-line arguments after the program's own name, each as UTF-8.
std::vector<std::string> GetLaunchArguments();
