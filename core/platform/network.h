#pragma once
// The program's one network access manager: the REST client, logo loads and map tiles share its
// connections and its cache.

#include <QCoro/QCoroTask>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace tavimo {

QNetworkAccessManager& networkManager();

// Waits for `reply` to finish, aborting it when it has not finished within `limitMs` (with `headersOnly`:
// when its status line and headers have not come by then; the body may take as long as it takes).
// True when the reply was cut off by the limit.
// For loads that carry no token (logos, map tiles, the place search): a redirect is followed only to an
// https address (or http on loopback), so a picture's address cannot lead the program to plain http
// elsewhere. Call with the request before sending, and with the reply it gave.
void followSecureRedirectsOnly(QNetworkRequest& request);
void followSecureRedirectsOnly(QNetworkReply* reply);

QCoro::Task<bool> finishWithin(QNetworkReply* reply, int limitMs, bool headersOnly = false);

}  // namespace tavimo
