#pragma once
// Salon logos by web address, for the avatars and the documents: only https (or http to this computer),
// at most 8 MB and 20 s, each address once (a failure is remembered, not asked again). What is kept is the
// file as it arrived, a few kilobytes; each asker decodes it at the size it needs (an avatar at the size it
// shows, a document whole while it is made), so no full-size picture stays in memory for a small circle.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

namespace tavimo {

class LogoLoader {
public:
    // Whether an address may be loaded at all.
    static bool loadable(const QString& url);
    // The picture of an address that was loaded before (a null picture when it failed); none when it was not
    // asked for yet. With `cover`, at the smallest size that still covers it (never above the picture's own).
    static std::optional<QImage> cached(const QString& url, QSize cover = {});
    // The picture, as cached() gives it; a null picture for an address that may not be loaded or that failed.
    static QCoro::Task<QImage> load(QString url, QSize cover = {});
    // A picture's bytes decoded whole, or at the smallest size that covers `cover`; null when they are none.
    static QImage decode(const QByteArray& bytes, QSize cover = {});
    static void clearCache();

    static constexpr qint64 maxBytes = 8 * 1024 * 1024;
    static constexpr int timeoutMs = 20000;
};

}  // namespace tavimo
