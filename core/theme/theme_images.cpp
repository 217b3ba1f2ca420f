#include "theme/theme_images.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.commit())
        return {};
    written.insert(key, path);
    return path;
}

}  // namespace tavimo::theme_images
