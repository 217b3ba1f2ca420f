#pragma once
// What the host program hands the app library. The app exports exactly one function, tavimoAppStart.

#include <QString>

class QWidget;

namespace tavimo {

struct TavimoHost {
    int argc = 0;
    char** argv = nullptr;
    QWidget* window = nullptr;  // the one top-level window, made hidden by the host
    QString dataDir;            // the data folder beside the host's executable
};

using TavimoAppStart = int (*)(const TavimoHost*);
inline constexpr char tavimoAppStartSymbol[] = "tavimoAppStart";

}  // namespace tavimo
