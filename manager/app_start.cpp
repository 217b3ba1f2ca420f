#include "manager/app_start.h"

#include "config/tavimo_config.h"
#include "manager/app_state.h"
#include "manager/manager_app.h"
#include "manager/manager_scope.h"
#include "platform/host_api.h"
#include "widgets/assets.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

namespace tavimo {
namespace {

// Builds the app inside the host's window once the window is prepared. The state lives as long as the
// application object.
QCoro::Task<void> boot(QPointer<QWidget> window) {
    if (!window)
        co_return;
    auto* state = new ManagerState(TavimoConfig::apiBaseUrl, QCoreApplication::instance());
    state->start();  // not awaited: the first frame shows the loader

    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ManagerScope(state, new TavimoManagerApp()));
    window->show();
}

}  // namespace

void registerFonts(const QString& dataDir) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;  // fonts need a GUI application (tests of the core run without one)
    const QDir fonts(QDir(dataDir).absoluteFilePath(QStringLiteral("assets/fonts")));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.absoluteFilePath(file));
}

bool startApp(const TavimoHost& host) {
    registerFonts(host.dataDir);
    setAssetDataDir(host.dataDir);
    boot(QPointer<QWidget>(host.window));
    return true;
}

}  // namespace tavimo
