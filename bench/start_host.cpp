// The program's start for bench/cold_start.py: what runner/ does (the application, the six plug-ins in their
// order, the window, the app library from the build's data folder), except that the secure store is held in
// memory, so no keychain service is needed and the bench can hand it a stored session, and that a probe
// reports the first paint of the screen asked for (bench/start_probe.h).
//
//   bench_start_host --paint <class> [--size 1440x900] [--stored <key>]
//
// With --stored, the first line of stdin is the value stored under <key> before the app starts: a token that
// never lands in a file.

#include "start_probe.h"

#include "platform/host_api.h"
#include "platform/plugins.h"
#include "platform/qt/qt_file_dialogs.h"
#include "platform/qt/qt_print_dialog.h"
#include "platform/qt/qt_screen_info.h"
#include "platform/qt/qt_url_opener.h"
#include "platform/qt/qt_window_manager.h"

#include <QApplication>
#include <QDir>
#include <QHash>
#include <QLibrary>
#include <QWidget>
#include <cstdio>
#include <unistd.h>

namespace {

class MemoryStore : public tavimo::SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto found = values.constFind(key);
        co_return found == values.cend() ? std::nullopt : std::optional<QString>(*found);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }
    QHash<QString, QString> values;
};

// One line of stdin, read without a buffer so the probe's own reads later find every byte after it.
QString firstLine() {
    QByteArray line;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n')
        line.append(c);
    return QString::fromUtf8(line);
}

}  // namespace

int main(int argc, char** argv) {
    tavimo::bench::HostApplication app(argc, argv);
    const char* paint = tavimo::bench::optionValue(argc, argv, "--paint");
    const char* stored = tavimo::bench::optionValue(argc, argv, "--stored");
    if (!paint) {
        std::fprintf(stderr, "usage: bench_start_host --paint <class> [--size 1440x900] [--stored <key>]\n");
        return 2;
    }

    QWidget window;
    tavimo::QtFileDialogs fileDialogs(&window);
    MemoryStore secureStorage;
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
    if (stored)
        secureStorage.values.insert(QString::fromUtf8(stored), firstLine());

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
