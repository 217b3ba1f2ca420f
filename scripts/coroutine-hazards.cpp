// What scripts/check-coroutines must find before it reads the project: each hazard once, then the forms
// that are safe, which it must leave alone. Standard headers only, so it needs no build to be read.
#include <coroutine>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

struct Task {
    struct promise_type {
        Task get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    bool await_ready() const noexcept { return true; }
    void await_suspend(std::coroutine_handle<>) const noexcept {}
    void await_resume() const noexcept {}
};

struct Options {
    std::string name;
    int count = 0;
};
Task take(std::string) { co_return; }
Task takeFlag(bool) { co_return; }
Task takeOptions(Options) { co_return; }
Task takeList(std::vector<std::string>) { co_return; }
template <class F>
Task takeFunction(F) {
    co_return;
}

Task hazards(bool flag, std::string text) {
    co_await take(flag ? std::string("x") : text);
    co_await takeFlag(flag && !std::string("y").empty());
    co_await takeOptions(Options{"name"});
    co_await takeList({std::string("a"), std::string("b")});
    co_await takeFunction([text] { (void)text; });
    auto capturing = [text]() -> Task {
        (void)text;
        co_return;
    };
    co_await capturing();
    std::string moved = std::move(text);
    co_await take(text);
    co_await take(moved);
}

// The safe forms: each value named in a local first, plain temporaries.
Task safeForms(bool flag, std::string text) {
    std::string chosen = flag ? std::string("x") : text;
    co_await take(chosen);
    const bool both = flag && !std::string("y").empty();
    co_await takeFlag(both);
    Options options{"name"};
    co_await takeOptions(options);
    std::vector<std::string> list{std::string("a"), std::string("b")};
    co_await takeList(list);
    auto function = [text] { (void)text; };
    co_await takeFunction(function);
    co_await take(text + "b");
}
