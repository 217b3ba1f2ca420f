#pragma once
// Silencing one GCC warning around one line where GCC 12 is known to be wrong (name the bug at each use).
// Other compilers do not know these warnings, so for them the marks are empty.

#if defined(__GNUC__) && !defined(__clang__)
#define TAVIMO_GCC_PRAGMA(text) _Pragma(#text)
#define TAVIMO_GCC_IGNORE_BEGIN(warning) TAVIMO_GCC_PRAGMA(GCC diagnostic push) TAVIMO_GCC_PRAGMA(GCC diagnostic ignored warning)
#define TAVIMO_GCC_IGNORE_END TAVIMO_GCC_PRAGMA(GCC diagnostic pop)
#else
#define TAVIMO_GCC_IGNORE_BEGIN(warning)
#define TAVIMO_GCC_IGNORE_END
#endif
