// The settings page's costs on the demo salon: the A4 QR poster (its logo already in memory) beside a bare
// one-line PDF page; a tab switch until its first frame beside a repaint of the same window; the local
// tile route's p99 beside the same route refusing a tile outside the world; and the location picker fully
// drawn from an empty tile cache beside the same picker drawn from the filled disk cache.
//
//     settings_bench [--quick]

#include "bench/bench_util.h"
#include "bench/screen_environment.h"

#include "devserver/dev_server.h"
#include "manager/settings/qr_poster.h"
#include "manager/settings/settings_screen.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/location_picker.h"
#include "widgets/tile_map.h"

#include <httplib.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cmath>

using namespace tavimo;
using bench::Figure;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

Figure poster(int runs) {
    PosterContent content{QStringLiteral("All branches"), QStringLiteral("https://tavimo.app/s/glow-grace-salon"),
                          QStringLiteral("Glow & Grace Salon"), QStringLiteral("#8E3B6F"),
                          QImage(QDir(test::dataDir()).filePath(QStringLiteral("assets/brand/mark.png")))};
    auto bare = [] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        QPainter p(&writer);
        p.drawText(72, 72, QStringLiteral("Glow & Grace Salon"));
    };
    std::vector<double> made, plain;
    (void)posterPdf(content);  // fonts and the QR encoder warm
    for (int i = 0; i < runs; ++i) {
        made.push_back(bench::timed(1, [&] { (void)posterPdf(content); })[0]);
        plain.push_back(bench::timed(1, bare)[0]);
    }
    return {QStringLiteral("QR poster PDF"), bench::median(made), 150, QStringLiteral("bare A4 page"),
            bench::median(plain)};
}

Figure tabSwitch(int runs) {
    test::SignedIn app;
    QWidget* window = app.window(false, QSize(1200, 820));
    auto* screen = new SettingsScreen(app.scope());
    app.scope()->layout()->addWidget(screen);
    settle();
    const int tabs = int(SettingsScreen::tabsFor(app.state()).size());
    std::vector<double> switches, repaints;
    for (int i = 0; i < runs * tabs; ++i) {
        switches.push_back(bench::timed(1, [&] {
            screen->select((i + 1) % tabs);
            QCoreApplication::processEvents();
            window->repaint();
        })[0]);
        repaints.push_back(bench::timed(1, [&] { window->repaint(); })[0]);
        settle();  // the tab's own load answers before the next switch
    }
    return {QStringLiteral("tab switch to its first frame"), bench::median(switches), 30,
            QStringLiteral("repaint"), bench::median(repaints)};
}

Figure tileRoute(const devserver::DevServer& server, const QString& tiles, int requests) {
    QStringList paths;
    QDirIterator it(QDir(tiles).filePath(QStringLiteral("16")), {QStringLiteral("*.png")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QStringLiteral("/tiles/") + QDir(tiles).relativeFilePath(it.next());
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    std::vector<double> tile, refused;
    for (int i = 0; i < requests && !paths.isEmpty(); ++i) {
        const std::string path = paths[i % paths.size()].toStdString();
        tile.push_back(bench::timed(1, [&] { (void)client.Get(path); })[0]);
        refused.push_back(bench::timed(1, [&] { (void)client.Get("/tiles/3/9/0.png"); })[0]);
    }
    return {QStringLiteral("local tile route p99"), bench::percentile(tile, 0.99), 5,
            QStringLiteral("tile outside the world p99"), bench::percentile(refused, 0.99)};
}

// How many tiles the map's view needs at its level (as TileMap draws them).
int tilesInView(const TileMap* map) {
    const int level = std::clamp(int(std::round(map->zoom())), 0, TileMap::maxTileZoom);
    const double scale = std::exp2(map->zoom() - level);
    const QPointF topLeft = mercator::project(map->centre()) * (256.0 * (1 << level)) -
                            QPointF(map->width() / 2.0, map->height() / 2.0) / scale;
    const int x0 = int(std::floor(topLeft.x() / 256)), x1 = int(std::floor((topLeft.x() + map->width() / scale) / 256));
    const int y0 = int(std::floor(topLeft.y() / 256)), y1 = int(std::floor((topLeft.y() + map->height() / scale) / 256));
    return (x1 - x0 + 1) * (y1 - y0 + 1);
}

// Milliseconds from opening the picker on the Indiranagar branch to its last visible tile drawn.
double pickerDrawn() {
    QWidget window;
    window.resize(1100, 820);
    auto* column = new QVBoxLayout(&window);
    const double start = bench::nowMs();
    auto* panel = new LocationPickerPanel(GeoPoint{12.9719, 77.6412}, QString(), &window);
    column->addWidget(panel);
    window.show();
    TileMap* map = panel->map();
    while (bench::nowMs() - start < 10000) {
        QCoreApplication::processEvents();
        if (map->isVisible() && map->tileFailures() == 0 && map->tilesShown() >= tilesInView(map))
            break;
        if (map->tileFailures() > 0)
            return -1;
    }
    map->repaint();
    return bench::nowMs() - start;
}

Figure picker(int runs) {
    std::vector<double> cold, warm;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir cache;
        TileMap::setCacheDirectory(cache.path());
        cold.push_back(pickerDrawn());
        warm.push_back(pickerDrawn());  // the same tiles, now from the disk cache
    }
    return {QStringLiteral("location picker drawn, empty cache"), bench::median(cold), 500,
            QStringLiteral("from the disk cache"), bench::median(warm)};
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const bench::ScreenEnvironment environment;
    test::FakePlugins plugins;

    const QString tiles = QDir(test::dataDir()).filePath(QStringLiteral("tiles"));
    devserver::Options options;
    options.tilesDir = tiles.toStdString();
    options.log = [](const std::string&) {};
    devserver::DevServer map(options);
    map.start();
    const QString base = QString::fromStdString(map.origin());
    MapEndpoints::setCurrent(MapEndpoints{base + QStringLiteral("/tiles/{z}/{x}/{y}.png"), base + QStringLiteral("/places/search")});

    std::vector<Figure> figures;
    figures.push_back(poster(quick ? 3 : 15));
    figures.push_back(tabSwitch(quick ? 1 : 4));
    figures.push_back(tileRoute(map, tiles, quick ? 300 : 3000));
    figures.push_back(picker(quick ? 2 : 5));
    return bench::report("settings_bench", figures, quick);
}
