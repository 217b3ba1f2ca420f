// The program's start for bench/cold_start.py: what runner/ does (the application as it prepares it, the six
// plug-ins in their order, the window, the app library from the build's data folder), with the desktop's real
// keychain, and a probe that reports when the screen asked for is on the display (bench/start_probe.h).
//
//   bench_start_host --paint <class> [--size 1440x900] [--service <keychain service>]
//   bench_start_host --keep <key> [--service <keychain service>]
//
// --service names the keychain service the secure store reads and writes (the program's own by default), so
// a bench can start one program with nothing stored and another with a session. --keep writes the first line
// of stdin into the keychain under <key> and ends: how the bench stores a session before a start, without
// the token ever landing in a file.

#include "start_probe.h"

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
#include <QTimer>
#include <QLibrary>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

// One line of stdin, read without a buffer so the probe's own reads later find every byte after it.
QString firstLine() {
    QByteArray line;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line.append(c);
    return QString::fromUtf8(line);
}

// Writes `value` under `key` into the keychain; 0 once it is there.
QCoro::Task<void> keep(tavimo::SecureStorage& storage, QString key, QString value, int* result) {
    try {
        co_await storage.write(key, value);
        *result = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the keychain refused the session: %s\n", e.what());
    }
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    tavimo::prepareApplication();
    QApplication app(argc, argv);
    tavimo::styleApplication();
    const char* paint = tavimo::bench::optionValue(argc, argv, "--paint");
    const char* kept = tavimo::bench::optionValue(argc, argv, "--keep");
    const char* service = tavimo::bench::optionValue(argc, argv, "--service");
    if (!paint && !kept) {
        std::fprintf(stderr, "usage: bench_start_host --paint <class> [--size 1440x900] [--service <name>]\n"
                             "       bench_start_host --keep <key> [--service <name>]\n");
        return 2;
    }
    tavimo::QtSecureStorage keychain(service ? QString::fromUtf8(service) : QStringLiteral("Tavimo Manager"));
    if (kept) {
        int result = 1;
        QTimer::singleShot(0, [&] { keep(keychain, QString::fromUtf8(kept), firstLine(), &result); });
        app.exec();
        return result;
    }

    QWidget window;
    tavimo::ReadAheadStorage secureStorage(keychain);
    tavimo::QtFileDialogs fileDialogs(&window);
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
    secureStorage.readAhead(QString::fromLatin1(tavimo::tavimoSessionKey));

    window.resize(tavimo::bench::windowSize(argc, argv));
    tavimo::bench::StartProbe probe(QString::fromLatin1(paint));

    const QString dataDir = QStringLiteral(TAVIMO_BENCH_DATA_DIR);
    QLibrary library(QDir(dataDir).absoluteFilePath(QStringLiteral("app")));
    auto start = reinterpret_cast<tavimo::TavimoAppStart>(library.resolve(tavimo::tavimoAppStartSymbol));
    if (!start) {
        std::fprintf(stderr, "the app library could not be loaded: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    const tavimo::TavimoHost host{argc, argv, &window, dataDir};
    if (start(&host) != 0)
        return 1;
    return app.exec();
}
