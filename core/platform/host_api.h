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

// The secure store's key the app reads first as it starts (its stored sign-in): the host begins that read
// before it loads the app library.
inline constexpr char tavimoSessionKey[] = "tavimo.manager.session";

}  // namespace tavimo
