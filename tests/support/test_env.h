#pragma once
// Small helpers every test executable shares.

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <optional>

class QWidget;

namespace tavimo::test {

// The build's data folder (fonts, brand pictures, icons), from TAVIMO_DATA_DIR.
QString dataDir();

// Points the preferences at a fresh temporary file and registers the bundled fonts. Call in initTestCase().
void prepareEnvironment();

// Saves a picture of the widget as <TAVIMO_SHOTS>/<name>.png when TAVIMO_SHOTS is set.
void saveShot(QWidget* widget, const QString& name);

namespace detail {
struct RunState {
    bool done = false;
    std::exception_ptr error;
    class QEventLoop* loop = nullptr;
    void finish();
};
void spinUntil(RunState& state);  // runs a local event loop until state.done

template <typename T> QCoro::Task<void> runInto(QCoro::Task<T> task, RunState* state, std::optional<T>* result) {
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finish();
}
inline QCoro::Task<void> runInto(QCoro::Task<void> task, RunState* state) {
    try {
        co_await std::move(task);
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finish();
}
}  // namespace detail

// Runs a task to its end with a local event loop (tests only) and gives its result; a failure of the task is
// thrown again here. (QCoro::waitFor of this QCoro version never returns when the task throws.)
template <typename T> T run(QCoro::Task<T>&& task) {
    detail::RunState state;
    std::optional<T> result;
    detail::runInto(std::move(task), &state, &result);
    detail::spinUntil(state);
    if (state.error)
        std::rethrow_exception(state.error);
    return std::move(*result);
}
inline void run(QCoro::Task<void>&& task) {
    detail::RunState state;
    detail::runInto(std::move(task), &state);
    detail::spinUntil(state);
    if (state.error)
        std::rethrow_exception(state.error);
}

}  // namespace tavimo::test
