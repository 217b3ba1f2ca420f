#include "network.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

namespace tavimo {

QNetworkAccessManager& networkManager() {
    // Parented to the application so it goes before Qt's network internals do.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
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
