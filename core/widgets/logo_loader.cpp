#include "widgets/logo_loader.h"

#include "platform/network.h"
#include "platform/plugins.h"
#include "widgets/image_bytes.h"

#include <QCoro/QCoroNetworkReply>
#include <QHash>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

namespace tavimo {
namespace {

// The file of each address asked for; a null array for one that failed.
QHash<QString, QByteArray>& cache() {
    static QHash<QString, QByteArray> logos;
    return logos;
}

// The pictures made from each address's file, by "<address>\n<variant>".
QHash<QString, QImage>& derivedCache() {
    static QHash<QString, QImage> pictures;
    return pictures;
}

QString derivedKey(const QString& url, const QString& variant) { return url.trimmed() + QLatin1Char('\n') + variant; }

}  // namespace

bool LogoLoader::loadable(const QString& url) {
    if (url.trimmed().isEmpty())
        return false;
    return isSecureOrLoopback(QUrl(url.trimmed(), QUrl::StrictMode));
}

std::optional<QImage> LogoLoader::cached(const QString& url) {
    auto it = cache().constFind(url.trimmed());
    if (it == cache().constEnd())
        return std::nullopt;
    return it->isEmpty() ? QImage() : pictureFromBytes(*it);
}

std::optional<QImage> LogoLoader::derived(const QString& url, const QString& variant,
                                          const std::function<QImage(const QImage&)>& make) {
    if (auto it = derivedCache().constFind(derivedKey(url, variant)); it != derivedCache().constEnd())
        return *it;
    const std::optional<QImage> logo = cached(url);
    if (!logo)
        return std::nullopt;
    return derived(url, variant, *logo, make);
}

QImage LogoLoader::derived(const QString& url, const QString& variant, const QImage& logo,
                           const std::function<QImage(const QImage&)>& make) {
    const QString key = derivedKey(url, variant);
    if (auto it = derivedCache().constFind(key); it != derivedCache().constEnd())
        return *it;
    const QImage picture = make(logo);
    derivedCache().insert(key, picture);
    return picture;
}

void LogoLoader::clearCache() {
    cache().clear();
    derivedCache().clear();
}

QCoro::Task<QImage> LogoLoader::load(QString url) {
    url = url.trimmed();
    if (!loadable(url))
        co_return QImage();
    if (auto known = cached(url))
        co_return *known;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(timeoutMs);
    followSecureRedirectsOnly(request);
    QNetworkReply* reply = networkManager().get(request);
    followSecureRedirectsOnly(reply);
    QPointer<QNetworkReply> watched(reply);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes)
            reply->abort();
    });
    // The whole load, not only each pause in it, ends after the time limit.
    QTimer::singleShot(timeoutMs, reply, [watched] {
        if (watched && watched->isRunning())
            watched->abort();
    });
    co_await qCoro(reply).waitForFinished();
    reply->deleteLater();
    QImage image;
    QByteArray kept;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl finalUrl = reply->url();
    if (reply->error() == QNetworkReply::NoError && status < 400 && isSecureOrLoopback(finalUrl)) {
        // What arrived, never a buffer of the largest size allowed: one that size, even freed at once,
        // leaves the allocator keeping later large pictures in the heap for the rest of the run.
        if (reply->bytesAvailable() <= maxBytes) {
            const QByteArray bytes = reply->readAll();
            if (bytes.size() <= maxBytes)
                image = pictureFromBytes(bytes);
            if (!image.isNull())
                kept = bytes;
        }
    }
    cache().insert(url, kept);
    co_return image;
}

}  // namespace tavimo
