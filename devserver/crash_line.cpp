/*
 * Writes one line to standard error when a fatal signal or an uncaught exception stops the
 * process, naming the request the thread was answering. install() comes first, since setCurrent
 * does nothing until it has run. Each thread then records its request through setCurrent in its
 * own buffer, which the handlers read when they write the line.
 */
#include "crash_line.h"

#include "server_context.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <string>
#include <unistd.h>

namespace tavimo::devserver::crash_line {
namespace {

constexpr size_t kCurrentSize = 256;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

std::atomic<bool> installed{false};
// A fixed buffer per thread, so the signal handler can read it without allocating or locking.
thread_local char current[kCurrentSize] = {};

// The signal handler's own stack: a thread that overflowed its stack has none left to run the handler on.
struct AltStack {
    void* memory = nullptr;
    AltStack() {
        const size_t size = 64 * 1024;
        memory = std::malloc(size);
        // Without memory the thread simply has no alternate stack, and the handler runs on the
        // normal one.
        if (!memory)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = size;
        if (::sigaltstack(&stack, nullptr) != 0) {
            std::free(memory);
            memory = nullptr;
        }
    }
    ~AltStack() {
        if (!memory)
            return;
        stack_t off{};
        // Switched off before the memory is freed, so the kernel keeps no pointer to it.
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        std::free(memory);
    }
};

// An alternate stack belongs to one thread, so install() covers only its caller; setCurrent brings
// the other threads here, and the object is built on each thread's first pass.
void ensureAltStack() {
    thread_local AltStack stack;
    (void)stack;
}

// Only async-signal-safe calls from here on.
void append(char* line, size_t& length, size_t capacity, const char* text) {
    // Text that does not fit is cut, and one byte stays free so that writeLine's newline has room.
    while (*text && length + 1 < capacity)
        line[length++] = *text++;
}

void writeLine(const char* cause, const char* detail) {
    char line[1024];
    size_t length = 0;
    append(line, length, sizeof line, "tavimo_devserver: stopped by ");
    append(line, length, sizeof line, cause);
    append(line, length, sizeof line, detail);
    if (current[0]) {
        append(line, length, sizeof line, " while answering ");
        append(line, length, sizeof line, current);
    }
    append(line, length, sizeof line, "; requests under way got no answer.");
    line[length++] = '\n';
    ssize_t ignored = ::write(STDERR_FILENO, line, length);
    (void)ignored;
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "signal SIGSEGV (invalid memory access)";
    case SIGBUS: return "signal SIGBUS (bad memory access)";
    case SIGFPE: return "signal SIGFPE (arithmetic error)";
    case SIGILL: return "signal SIGILL (illegal instruction)";
    case SIGABRT: return "signal SIGABRT (aborted)";
    default: return "a fatal signal";
    }
}

void onSignal(int signal) {
    // The signal is blocked while its handler runs, so the one raised below arrives when this
    // function returns.
    writeLine(signalName(signal), "");
    // SA_RESETHAND put the default action back: the signal raised again ends the process as it would have.
    ::raise(signal);
}

void onTerminate() {
    std::string what = "no exception";
    // Terminate can also be called with no exception in flight, for example when a joinable
    // std::thread is destroyed.
    if (std::exception_ptr error = std::current_exception()) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
            what = "an exception of an unknown kind";
        }
    }
    writeLine("an uncaught exception: ", logSafe(what).c_str());
    std::signal(SIGABRT, SIG_DFL); // the line is written; abort() must not write a second one
    std::abort();
}

} // namespace

void install() {
    ensureAltStack();
    struct sigaction action{};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND | SA_ONSTACK;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    std::set_terminate(onTerminate);
    // Set last, once the handlers are in place.
    installed = true;
}

void setCurrent(std::string_view request) {
    if (!installed.load(std::memory_order_relaxed))
        return;
    ensureAltStack();
    const size_t n = std::min(request.size(), kCurrentSize - 1);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(request[i]);
        // Control characters become "?", so a line break in the request cannot split the crash
        // line.
        current[i] = c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
    }
    // An empty request leaves the buffer empty, and writeLine then omits the "while answering"
    // part.
    current[n] = '\0';
}

} // namespace tavimo::devserver::crash_line
