#pragma once
// Where the views find their pictures: the app's data folder (icons, brand marks). The app calls
// setAssetDataDir(dataDir) once at start; tests call it with tavimo::test::dataDir().

#include <QString>

namespace tavimo {

void setAssetDataDir(const QString& dataDir);
QString assetDataDir();
// <dataDir>/assets/brand/<fileName>
QString brandFile(const QString& fileName);

}  // namespace tavimo
