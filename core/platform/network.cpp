#include "network.h"

#include "plugins.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace tavimo {

namespace {
QPointer<QNetworkAccessManager> g_manager;

// Runs at the start of the application object's destruction, while everything still exists: replies still
// under way (a place search that never answered, a tile) are aborted and the manager goes first. Left to
// the application's own teardown, the manager's worker thread could deliver an event to a reply that is
// already gone.
void shutDownNetwork() {
    if (!g_manager)
        return;
    for (QNetworkReply* reply : g_manager->findChildren<QNetworkReply*>())
        reply->abort();
    delete g_manager.data();
}
}  // namespace

QNetworkAccessManager& networkManager() {
    if (!g_manager) {
        g_manager = new QNetworkAccessManager(QCoreApplication::instance());
        qAddPostRoutine(shutDownNetwork);
    }
    return *g_manager;
}

void followSecureRedirectsOnly(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
}

void followSecureRedirectsOnly(QNetworkReply* reply) {
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& to) {
        if (isSecureOrLoopback(reply->url().resolved(to)))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
}

QCoro::Task<bool> finishWithin(QNetworkReply* reply, int limitMs, bool headersOnly) {
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        timedOut = true;
        reply->abort();
    });
    if (headersOnly)
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &timer, &QTimer::stop);
    timer.start(limitMs);
    co_await qCoro(reply).waitForFinished();
    timer.stop();
    co_return timedOut;
}

}  // namespace tavimo
