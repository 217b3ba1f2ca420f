// The host program: makes the window, registers the six native plug-ins in their fixed order, starts the
// app library from the data folder beside this executable and runs the event loop until the window closes.

#include "platform/host_api.h"
#include "platform/plugins.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_print_dialog.h"
#include "platform/qt/qt_screen_info.h"
#include "platform/qt/qt_secure_storage.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/qt/qt_window_manager.h"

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
    // Style sheets set on a subtree (the theme of the shell, the frame) hand their palette and font on to the
    // widgets below, so plain labels follow a dark theme too.
    QApplication::setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
    // The same names and version as the Windows program's version block.
    QApplication::setApplicationName(QStringLiteral("Tavimo Manager"));
    QApplication::setOrganizationName(QStringLiteral("Pendrix Labs"));
    QApplication::setApplicationVersion(QStringLiteral(TAVIMO_PRODUCT_VERSION));
    g_qtHandler = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    QApplication::setStyle(QStringLiteral("Fusion"));

    // The data folder is found from this executable's own place, never from the current directory.
    const QString dataDir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("data"));

    QWidget window;

    tavimo::QtFileDialogs fileDialogs(&window);
    tavimo::QtSecureStorage secureStorage;
    tavimo::QtPrintDialog printDialog(&window);
    tavimo::QtScreenInfo screenInfo;
    tavimo::QtUrlOpener urlOpener;
    tavimo::QtWindowManager windowManager(&window);
    tavimo::Plugins::registerFileDialogs(&fileDialogs);
    tavimo::Plugins::registerSecureStorage(&secureStorage);
    tavimo::Plugins::registerPrintDialog(&printDialog);
    tavimo::Plugins::registerScreenInfo(&screenInfo);
    tavimo::Plugins::registerUrlOpener(&urlOpener);
    tavimo::Plugins::registerWindowManager(&windowManager);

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
