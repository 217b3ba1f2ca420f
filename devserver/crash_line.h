#pragma once
// The last word of a service that dies: one line on standard error when the process is ended by a fatal
// signal (a crash) or an exception nobody caught, naming the request that thread was answering, after which
// the process ends as it would have without it (same signal, so a core file or a supervisor still sees it).

#include <string_view>

namespace tavimo::devserver::crash_line {

// Once, early in main(): from then on a crash leaves its line.
void install();
// The request this thread is answering ("GET /api/v1/me"; the path as the log shows it), or "" for none.
// Also gives the thread a stack of its own for the line, so even a stack overflow leaves one.
void setCurrent(std::string_view request);

} // namespace tavimo::devserver::crash_line
