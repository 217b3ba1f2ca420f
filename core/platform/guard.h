#pragma once
// A result that arrives after its view has gone changes nothing. A coroutine that belongs to a QObject
// takes a guard before its first co_await and checks it after every one:
//
//     auto alive = guard(this);
//     auto reply = co_await api.get(...);
//     if (!alive) co_return;

#include <QPointer>

namespace tavimo {

template <typename T> class Guard {
public:
    explicit Guard(T* object) : m_object(object) {}
    explicit operator bool() const { return !m_object.isNull(); }
    T* get() const { return m_object.data(); }

private:
    QPointer<T> m_object;
};

template <typename T> Guard<T> guard(T* object) { return Guard<T>(object); }

}  // namespace tavimo
