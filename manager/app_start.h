#pragma once

#include <QString>

namespace tavimo {

struct TavimoHost;

// Registers the fonts from the data folder, prepares the window and shows the root view.
// False when the window cannot be prepared.
bool startApp(const TavimoHost& host);

// Registers the bundled font families (Plus Jakarta Sans, Sora) from <dataDir>/assets/fonts.
// Tests call it with the build's data folder.
void registerFonts(const QString& dataDir);

}  // namespace tavimo
