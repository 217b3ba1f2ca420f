// The host program: makes the window, registers the six native plug-ins in their fixed order, starts the
// app library from the data folder beside this executable and runs the event loop until the window closes.

#include "platform/application_setup.h"
#include "platform/host_api.h"
#include "platform/loaded_print_dialog.h"
#include "platform/plugins.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_screen_info.h"
#include "platform/qt/qt_secure_storage.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/qt/qt_window_manager.h"
#include "platform/read_ahead_storage.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

// 90 % of the primary display's work area, at most 1440 × 900 logical pixels, centred on it.
QRect initialGeometry(const tavimo::ScreenInfo& screens) {
    const std::optional<tavimo::DisplayInfo> primary = screens.primaryDisplay();
    const QRect area = primary ? primary->availableArea : QRect(0, 0, 1280, 800);
    const QSize size(std::min(1440, int(area.width() * 0.9)), std::min(900, int(area.height() * 0.9)));
    QRect rect(QPoint(0, 0), size);
    rect.moveCenter(area.center());
    return rect;
}

// While the application object is made: Qt ends the process (abort) when no platform can be opened, for
// a display that cannot be reached as for a missing plug-in. The program ends instead with 1 and says why.
QtMessageHandler g_qtHandler = nullptr;

void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr,
                     "Tavimo Manager could not start: no display could be reached. Start it from a desktop session "
                     "(DISPLAY or WAYLAND_DISPLAY must name a running display).\n(%s)\n",
                     qPrintable(message));
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_qtHandler)
        g_qtHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

int main(int argc, char** argv) {
    tavimo::prepareApplication();
    g_qtHandler = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    tavimo::styleApplication();

    // The data folder is found from this executable's own place, never from the current directory.
    const QString dataDir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("data"));

    QWidget window;

    tavimo::QtFileDialogs fileDialogs(&window);
    tavimo::QtSecureStorage keychain;
    tavimo::ReadAheadStorage secureStorage(keychain);
    tavimo::LoadedPrintDialog printDialog(&window);
    tavimo::QtScreenInfo screenInfo;
    tavimo::QtUrlOpener urlOpener;
    tavimo::QtWindowManager windowManager(&window);
    tavimo::Plugins::registerFileDialogs(&fileDialogs);
    tavimo::Plugins::registerSecureStorage(&secureStorage);
    tavimo::Plugins::registerPrintDialog(&printDialog);
    tavimo::Plugins::registerScreenInfo(&screenInfo);
    tavimo::Plugins::registerUrlOpener(&urlOpener);
    tavimo::Plugins::registerWindowManager(&windowManager);
    // The stored sign-in's keychain answer travels while the app library and the fonts load.
    secureStorage.readAhead(QString::fromLatin1(tavimo::tavimoSessionKey));

    window.setGeometry(initialGeometry(screenInfo));  // stays hidden until the app shows it

    QLibrary library(QDir(dataDir).absoluteFilePath(QStringLiteral("app")));
    auto start = reinterpret_cast<tavimo::TavimoAppStart>(library.resolve(tavimo::tavimoAppStartSymbol));
    if (!start) {
        std::fprintf(stderr, "Tavimo Manager could not start: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    tavimo::TavimoHost host;
    host.argc = argc;
    host.argv = argv;
    host.window = &window;
    host.dataDir = dataDir;
    if (start(&host) != 0)
        return 1;
    app.exec();
    return 0;
}
