// Products & stock at the size of a big salon, on the in-process stand-in service; run on demand.
//
//   first-page   reply of 20,000 products in hand → the Stock tab's first rows painted; baseline: the same
//                bytes read as one JSON tree on the UI thread and shown in the same view (how the tab read
//                them before)                                                             target 150 ms
//   stall        the longest the UI thread did not turn while the tab loaded; baseline the same for the
//                one-tree read                                                             target 50 ms
//   scroll       one page of scrolling painted, 20,000 rows; baseline: the demo's 40 rows  target 16 ms
//   picker-key   the longest UI stall per keystroke in the product picker typing "bench 1" (thousands
//                match); baseline: typing "argan" (three match)                            target 16 ms
//
//   bench_products [--quick]    (--quick: 5,000 products, 3 runs)

#include "bench_util.h"
#include "screen_environment.h"
#include "paint_probe.h"

#include "api/api_client.h"
#include "api/json_fields.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/catalogue/product_picker.h"
#include "manager/catalogue/products_screen.h"
#include "manager/catalogue/record_list_model.h"
#include "manager/catalogue/stock_tab.h"
#include "manager/manager_scope.h"
#include "manager/widgets/loader.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;

namespace {

// Grows the demo catalogue to `total` products, stocked at every branch.
void grow(test::TestServer& server, int total) {
    auto lock = server.server().store().lock();
    devserver::Db& db = lock.db();
    const qint64 business = server.salonId();
    const qint64 category =
        db.integer("SELECT id FROM product_categories WHERE business_id = ? LIMIT 1", business).value_or(0);
    const qint64 have = db.integer("SELECT COUNT(*) FROM products WHERE business_id = ?", business).value_or(0);
    db.run("BEGIN");
    for (qint64 n = have; n < total; ++n) {
        char name[64], sku[32], barcode[32];
        std::snprintf(name, sizeof name, "Bench product %05lld", static_cast<long long>(n));
        std::snprintf(sku, sizeof sku, "BN-%05lld", static_cast<long long>(n));
        std::snprintf(barcode, sizeof barcode, "8%012lld", static_cast<long long>(n));
        db.run("INSERT INTO products (business_id, name, sku, barcode, unit, category_id, purchase_price_minor, "
               "selling_price_minor, status, retail, created_at) VALUES (?, ?, ?, ?, 'pcs', ?, ?, ?, 'active', 1, 0)",
               business, std::string(name), std::string(sku), std::string(barcode), category,
               static_cast<std::int64_t>(1000 + n % 5000), static_cast<std::int64_t>(2000 + n % 9000));
        const qint64 product = db.lastInsertId();
        for (qint64 branch : server.branchIds())
            db.run("INSERT INTO product_stock (product_id, branch_id, quantity_milli, minimum_milli) VALUES (?, ?, ?, ?)",
                   product, branch, static_cast<std::int64_t>((n % 40) * 1000), static_cast<std::int64_t>((n % 7) * 1000));
    }
    db.run("COMMIT");
}

QListView* stockTable(QWidget* root) {
    return root->findChild<QListView*>(QStringLiteral("stockTable"));
}

struct Page {
    double total = 0;  // the reply in hand → first rows painted
    double stall = 0;
};

// The Products page from nothing to its first painted rows.
Page openPage(test::SignedIn& app) {
    ManagerScope* scope = app.scope();
    bench::PaintProbe probe(bench::listViewport(QStringLiteral("stockTable")));
    bench::StallMeter stall;
    stall.start();
    probe.reset();
    auto* screen = new ProductsScreen(scope);
    auto* tab = qobject_cast<StockTab*>(screen->body());
    // The loader settles just after the tab's view is built from the reply: the builder's own time is
    // within the stall figure.
    const bench::PaintAfter rows(probe, tab->loader(), &Loader::settled);
    scope->layout()->addWidget(screen);
    screen->show();
    Page page{rows.wait(), 0};
    bench::waitFor([&] { return tab && !tab->decoding(); });
    page.stall = stall.stop();
    delete screen;
    return page;
}

// The bytes shown the way the tab did before: one JSON tree, every record, then the view.
Page oneTree(test::SignedIn& app, const QByteArray& bytes) {
    ManagerScope* scope = app.scope();
    bench::PaintProbe probe(bench::listViewport(QStringLiteral("baselineTable")));
    bench::StallMeter stall;
    stall.start();
    probe.reset();
    const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
    auto* model = new RecordListModel([](const QJsonObject& p) { return json::text(p.value("name")); });
    auto* view = new QListView(scope);
    view->setObjectName(QStringLiteral("baselineTable"));
    model->setParent(view);
    view->setModel(model);
    view->setItemDelegate(new StockDelegate(app.state().currency(), view));
    view->setUniformItemSizes(true);
    model->setRecords(json::objects(reply.value(QLatin1String("products"))));
    scope->layout()->addWidget(view);
    view->show();
    bench::waitFor([&] { return probe.firstEndMs().has_value(); });
    Page page{probe.firstEndMs().value_or(-1), stall.stop()};
    delete view;
    return page;
}

// One page of scrolling at a time through the tab's table, each painted at once.
std::vector<double> scrollFrames(QListView* table, int frames) {
    std::vector<double> times;
    QScrollBar* bar = table->verticalScrollBar();
    for (int i = 0; i < frames; ++i) {
        bar->setValue((bar->value() + bar->pageStep()) % std::max(1, bar->maximum()));
        times.push_back(bench::paintNow(table->viewport()));
    }
    return times;
}

// Types `text` into the product picker a key at a time, waiting for each answer; the median over the keys
// of the longest UI stall while that key's answer was read and shown.
double typeInPicker(test::SignedIn& app, const QString& text) {
    auto* picker = new ProductPicker(app.state(), app.scope());
    picker->resize(520, 600);
    picker->show();
    bench::waitFor([&] { return picker->showing() != QLatin1String("spinner"); });
    std::vector<double> stalls;
    for (const QChar c : text) {
        bench::StallMeter stall;
        stall.start();
        QTest::keyClicks(picker->searchField(), QString(c));
        bench::waitFor([&] { return picker->showing() != QLatin1String("spinner"); });
        bench::settle(5);
        stalls.push_back(stall.stop());
    }
    delete picker;
    return bench::median(stalls);
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    test::FakePlugins plugins;
    const bool quick = bench::quick(argc, argv);
    const int runs = quick ? 3 : 9;
    const bench::ScreenEnvironment environment;
    const int size = quick ? 5000 : 20000;

    test::TestServer server;
    test::SignedIn app(server);
    app.window(false, QSize(1200, 900));
    if (!app.scope()->layout())
        (new QVBoxLayout(app.scope()))->setContentsMargins(0, 0, 0, 0);

    const auto scrollOf = [&] {
        auto* screen = new ProductsScreen(app.scope());
        app.scope()->layout()->addWidget(screen);
        screen->show();
        bench::waitFor([&] {
            auto* tab = qobject_cast<StockTab*>(screen->body());
            return tab && tab->model() && !tab->decoding() && tab->model()->rowCount() > 0;
        });
        QTest::qWait(50);
        std::vector<double> frames = scrollFrames(stockTable(screen), runs * 4);
        delete screen;
        return frames;
    };
    // The demo's 40 products first: the baselines of scrolling and of the picker.
    const std::vector<double> smallScroll = scrollOf();
    const double argan = typeInPicker(app, QStringLiteral("argan"));

    grow(server, size);
    std::printf("bench_products: %d products at each branch\n", size);
    const Query query{{QStringLiteral("branchId"), QString::number(app.state().branchId().value_or(0))}};
    const QString path = app.state().b() + QStringLiteral("/products");
    std::vector<double> fetches, pages, stalls, trees, treeStalls;
    for (int run = 0; run < runs; ++run) {
        const double start = bench::nowMs();
        const QByteArray bytes = test::run(app.api().getBytes(path, query));
        fetches.push_back(bench::nowMs() - start);
        const Page page = openPage(app);
        pages.push_back(page.total);
        stalls.push_back(page.stall);
        const Page tree = oneTree(app, bytes);
        trees.push_back(tree.total);
        treeStalls.push_back(tree.stall);
    }
    const double fetch = bench::median(fetches);
    const std::vector<double> bigScroll = scrollOf();
    const double many = typeInPicker(app, QStringLiteral("bench 1"));

    const QString n = QString::number(size);
    return bench::report(
        "bench_products",
        {{"service list of " + n + " (fetch)", fetch, 150, "", 0},
         {"reply to first rows painted", bench::median(pages), 150,
          "one JSON tree on the UI thread", bench::median(trees)},
         {"longest UI stall while loading", bench::median(stalls), 50, "one JSON tree on the UI thread",
          bench::median(treeStalls)},
         {"scroll a page, p90 frame", bench::percentile(bigScroll, 0.9), 16, "40 products",
          bench::percentile(smallScroll, 0.9)},
         {"picker: UI stall per key (median)", many, 16, "typing \"argan\" (3 match)", argan}},
        quick);
}
