#pragma once
// The program's one network access manager: the REST client, logo loads and map tiles share its
// connections and its cache.

#include <QCoro/QCoroTask>

class QNetworkAccessManager;
class QNetworkReply;

namespace tavimo {

QNetworkAccessManager& networkManager();

// Waits for `reply` to finish, aborting it when it has not finished within `limitMs` (with `headersOnly`:
// when its status line and headers have not come by then; the body may take as long as it takes).
// True when the reply was cut off by the limit.
QCoro::Task<bool> finishWithin(QNetworkReply* reply, int limitMs, bool headersOnly = false);

}  // namespace tavimo
