// The cash register page of a long-open branch, on the in-process stand-in service; run on demand. Each
// figure beside the same measure on the demo's own drawer (6 movements, 45 past days), in the same run:
//
//   fetch         GET …/cash-register with 400 movements today and 1,000 past days         target 10 ms
//   first-paint   the reply in hand → the movements list painted                          target 150 ms
//   stall         the longest the UI thread did not turn while the page loaded            target 50 ms
//   scroll        one step of scrolling through the page painted (p90)                     target 16 ms
//
//   bench_cash [--quick]    (--quick: 100 movements, 250 past days, 3 runs)

#include "bench_util.h"
#include "screen_environment.h"
#include "paint_probe.h"

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/front_desk/cash/cash_screen.h"
#include "manager/manager_scope.h"
#include "manager/widgets/loader.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;

namespace {

// Today's open drawer at the first branch gets `movements` more entries; `days` closed days go before the
// demo's 45.
void grow(test::TestServer& server, int movements, int days) {
    auto lock = server.server().store().lock();
    devserver::Db& db = lock.db();
    const qint64 branch = server.branchIds().value(0);
    auto open = db.query("SELECT id, opened_at FROM cash_registers WHERE branch_id = ? AND status = 'open'", branch);
    if (!open.step())
        return;
    const qint64 reg = open.integer(0), opened = open.integer(1);
    auto first = db.query("SELECT MIN(business_date) FROM cash_registers WHERE branch_id = ?", branch);
    first.step();
    const std::string oldest = first.text(0);
    db.run("BEGIN");
    for (int i = 0; i < movements; ++i)
        db.run("INSERT INTO cash_movements (register_id, type, amount, note, at, voided, created_by) "
               "VALUES (?, ?, ?, ?, ?, 0, NULL)",
               reg, std::string(i % 2 ? "pay_in" : "pay_out"), static_cast<std::int64_t>(i % 2 ? 1000 : -900),
               "Bench entry " + std::to_string(i), static_cast<std::int64_t>(opened + 1000 + i));
    for (int d = 1; d <= days; ++d)
        db.run("INSERT INTO cash_registers (business_id, branch_id, business_date, status, opened_at, opened_by, "
               "opening_balance, closed_at, counted_closing, expected_closing) SELECT business_id, branch_id, "
               "date(?, ?), 'closed', opened_at - ?, opened_by, 200000, opened_at - ? + 3600000, 200000, 200000 "
               "FROM cash_registers WHERE id = ?",
               oldest, std::to_string(-d) + " days", static_cast<std::int64_t>(d + 50) * 86400000,
               static_cast<std::int64_t>(d + 50) * 86400000, reg);
    db.run("COMMIT");
}

struct Load {
    double firstPaint = 0;
    double stall = 0;
};

Load openPage(test::SignedIn& app) {
    ManagerScope* scope = app.scope();
    bench::PaintProbe probe(bench::listViewport(QStringLiteral("movements"), false));
    bench::StallMeter stall;
    stall.start();
    probe.reset();
    auto* screen = new CashScreen(scope);
    const bench::PaintAfter rows(probe, screen->loader(), &Loader::settled);
    scope->layout()->addWidget(screen);
    screen->show();
    Load load{rows.wait(10000), stall.stop()};
    delete screen;
    return load;
}

std::vector<double> scrollFrames(test::SignedIn& app, int frames) {
    auto* screen = new CashScreen(app.scope());
    app.scope()->layout()->addWidget(screen);
    screen->show();
    bench::waitFor([&] { return screen->loader()->page() != nullptr; });
    QTest::qWait(50);
    std::vector<double> times;
    auto* body = screen->findChild<QScrollArea*>(QStringLiteral("cashBody"));
    if (!body)
        return times;
    QScrollBar* bar = body->verticalScrollBar();
    for (int i = 0; i < frames; ++i) {
        bar->setValue((bar->value() + 120) % std::max(1, bar->maximum()));
        times.push_back(bench::paintNow(body->viewport()));
    }
    delete screen;
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    test::FakePlugins plugins;
    const bool quick = bench::quick(argc, argv);
    const int runs = quick ? 3 : 9;
    const int movements = quick ? 100 : 400, days = quick ? 250 : 1000;
    const bench::ScreenEnvironment environment;

    test::TestServer server;
    test::SignedIn app(server);
    app.window(false, QSize(1200, 900));
    if (!app.scope()->layout())
        (new QVBoxLayout(app.scope()))->setContentsMargins(0, 0, 0, 0);
    const QString path = app.state().br() + QStringLiteral("/cash-register");

    const auto measure = [&](std::vector<double>& fetch, std::vector<double>& paint, std::vector<double>& stall) {
        for (int run = 0; run < runs; ++run) {
            const double start = bench::nowMs();
            (void)test::run(app.api().getBytes(path));
            fetch.push_back(bench::nowMs() - start);
            const Load load = openPage(app);
            paint.push_back(load.firstPaint);
            stall.push_back(load.stall);
        }
    };
    (void)openPage(app);  // warms fonts, icons and styles up, so neither side pays for them
    std::vector<double> smallFetch, smallPaint, smallStall;
    measure(smallFetch, smallPaint, smallStall);
    const std::vector<double> smallScroll = scrollFrames(app, runs * 4);

    grow(server, movements, days);
    std::printf("bench_cash: %d more movements today, %d more past days\n", movements, days);
    std::vector<double> fetch, paint, stall;
    measure(fetch, paint, stall);
    const std::vector<double> bigScroll = scrollFrames(app, runs * 4);

    return bench::report("bench_cash",
                         {{"service answer", bench::median(fetch), 10, "demo drawer", bench::median(smallFetch)},
                          {"reply to movements painted", bench::median(paint), 150, "demo drawer",
                           bench::median(smallPaint)},
                          {"longest UI stall while loading", bench::median(stall), 50, "demo drawer",
                           bench::median(smallStall)},
                          {"scroll a step, p90 frame", bench::percentile(bigScroll, 0.9), 16, "demo drawer",
                           bench::percentile(smallScroll, 0.9)}},
                         quick);
}
