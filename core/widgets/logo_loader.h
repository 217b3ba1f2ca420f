#pragma once
// Salon logos by web address, for the avatars and the documents: only https (or http to this computer),
// at most 8 MB and 20 s, each address once (a failure is remembered, not asked again). What is kept is the
// file as it arrived, a few kilobytes, decoded for each asker: an avatar keeps only the size it shows, a
// document the whole picture while it is made, so no full-size picture stays in memory for a small circle.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>

namespace tavimo {

class LogoLoader {
public:
    // Whether an address may be loaded at all.
    static bool loadable(const QString& url);
    // The picture of an address that was loaded before, decoded anew (a null picture when it failed); none
    // when it was not asked for yet.
    static std::optional<QImage> cached(const QString& url);
    // A picture made from an address's logo by `make` (an avatar's circle at its size), once per `variant`,
    // and kept as long as the file is: every avatar of that size shares it and none decodes the file again
    // (a logo may be a large picture). None when the address was not loaded yet.
    static std::optional<QImage> derived(const QString& url, const QString& variant,
                                         const std::function<QImage(const QImage&)>& make);
    // The same from the logo in hand (as load() has just given it), so the file is not decoded again.
    static QImage derived(const QString& url, const QString& variant, const QImage& logo,
                          const std::function<QImage(const QImage&)>& make);
    // The picture; a null picture for an address that may not be loaded or that failed.
    static QCoro::Task<QImage> load(QString url);
    static void clearCache();

    static constexpr qint64 maxBytes = 8 * 1024 * 1024;
    static constexpr int timeoutMs = 20000;
};

}  // namespace tavimo
