/*
 * Keeps one process-wide data folder: setting it also points Icons at its icon subfolder, while
 * brand paths are built from it on each call.
 */
#include "widgets/assets.h"

#include "widgets/icons.h"

#include <QDir>

namespace tavimo {
namespace {
QString& dataDirRef() {
    static QString dir;
    return dir;
}
}  // namespace

void setAssetDataDir(const QString& dataDir) {
    dataDirRef() = dataDir;
    Icons::setDirectory(QDir(dataDir).filePath(QStringLiteral("assets/icons")));
}

QString assetDataDir() { return dataDirRef(); }

QString brandFile(const QString& fileName) {
    // Without this check, an unset folder would give a path relative to the working directory.
    if (dataDirRef().isEmpty())
        return {};
    return QDir(dataDirRef()).filePath(QStringLiteral("assets/brand/") + fileName);
}

}  // namespace tavimo
