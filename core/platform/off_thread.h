#pragma once
// Work that must not hold the UI thread: `offThread(work)` runs `work()` on a worker thread and gives its
// result, or throws again whatever it threw (a QFuture alone carries only QException failures).

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <optional>
#include <type_traits>

namespace tavimo {

template <typename Work, typename T = std::invoke_result_t<Work&>>
QCoro::Task<T> offThread(Work work) {
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    // A named future: GCC 12 destroys a temporary made inside a co_await expression twice.
    QFuture<Outcome> future = QtConcurrent::run([work]() mutable {
        Outcome outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

}  // namespace tavimo
