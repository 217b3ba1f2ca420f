#pragma once
// Work a page starts as it opens and that competes with its first frame for the machine: a request whose
// answer keeps the service busy (in this process with the development service, or the network stack on a
// small machine) while the page's widgets are painted for the first time. It waits for that frame:
//
//     QCoro::Task<QJsonObject> loadBook(QPointer<ManagerState> state, QPointer<QWidget> page, ...) {
//         co_await afterNextFrame(page);  // the page is on screen (or is not going to be)
//         ... co_await state->api().getBytes(path, query) ...
//     }

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <chrono>

namespace tavimo {

// Completes in a turn of the event loop after `widget`'s next paint has ended; at once when the widget is
// gone or its window is not shown (no frame is coming), and after `limit` at the latest (a widget that
// stays hidden, or is deleted meanwhile).
QCoro::Task<void> afterNextFrame(QPointer<QWidget> widget,
                                 std::chrono::milliseconds limit = std::chrono::milliseconds(50));

}  // namespace tavimo
