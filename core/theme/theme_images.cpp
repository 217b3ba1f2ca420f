#include "theme/theme_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

namespace tavimo::theme_images {

QString fileFor(const QByteArray& svg) {
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tavimo-theme-XXXXXX"));
    static QHash<QByteArray, QString> written;
    if (!dir.isValid())
        return {};
    const QByteArray key = QCryptographicHash::hash(svg, QCryptographicHash::Sha1).toHex().left(20);
    if (auto it = written.constFind(key); it != written.constEnd())
        return *it;
    const QString path = dir.filePath(QString::fromLatin1(key) + QStringLiteral(".svg"));
    // A plain write, not a saved file: the folder is this run's own (mode 0700) and goes with the program,
    // so nothing needs to survive a crash, and syncing each picture to disk cost the start several ms apiece.
    // A short write removes the file, so no style sheet points at half a picture.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(svg) != svg.size()) {
        file.remove();
        return {};
    }
    file.close();
    written.insert(key, path);
    return path;
}

}  // namespace tavimo::theme_images
