// The Staff page with 80 employees at one branch and 60 services: from opening the page to its painted
// cards, less the time of the two replies it waits for (fetched beside it in the same run); and a window
// resize, which lays the cards out again without building them, beside a repaint at the same size. Then the
// frames of the cards: the page has no search or filter field, so the keystroke is the one that moves
// through it, Tab to the next card's control (the cards scroll to show it; median and p90 of the UI stall
// it causes) beside the same on the demo's own staff, and a wheel notch on the cards painted (p90) beside
// a repaint of the window at its size (the demo's few cards do not scroll).
//
//     staff_page [--quick]

#include "bench/bench_util.h"
#include "bench/paint_probe.h"
#include "bench/screen_environment.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/staff/staff_screen.h"
#include "manager/widgets/loader.h"
#include "manager/manager_scope.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QLayout>
#include <QScrollArea>
#include <QTest>

using namespace tavimo;
using bench::Figure;
using test::run;

namespace {

int countCards(QWidget* page) {
    return int(page->findChildren<QWidget*>(QStringLiteral("staffCard")).size());
}

// Adds services up to 60 and employees up to 80 at the open branch, each doing a few of the services.
void fill(test::SignedIn& app) {
    ApiClient& api = app.api();
    const QString b = app.state().b();
    const QJsonArray categories = run(api.get(b + QStringLiteral("/categories"))).value("categories").toArray();
    const qint64 category = categories.at(0).toObject().value("id").toInteger();
    int services = int(run(api.get(b + QStringLiteral("/services"))).value("services").toArray().size());
    for (; services < 60; ++services)
        run(api.post(b + QStringLiteral("/services"),
                     QJsonObject{{"name", QStringLiteral("Bench service %1").arg(services)},
                                 {"categoryId", category},
                                 {"price", "500.00"},
                                 {"durationMinutes", 30}}));
    QJsonArray serviceIds;
    for (const QJsonValue& s : run(api.get(b + QStringLiteral("/services"))).value("services").toArray())
        serviceIds.append(s.toObject().value("id"));
    const qint64 branch = *app.state().branchId();
    const Query here{{QStringLiteral("branchId"), QString::number(branch)}};
    int employees = int(run(api.get(b + QStringLiteral("/employees"), here)).value("employees").toArray().size());
    for (; employees < 80; ++employees) {
        QJsonArray some;
        for (int k = 0; k < 3; ++k)
            some.append(serviceIds.at((employees * 7 + k * 13) % serviceIds.size()));
        run(api.post(b + QStringLiteral("/employees"),
                     QJsonObject{{"name", QStringLiteral("Bench Employee %1").arg(employees)},
                                 {"phone", QStringLiteral("98450%1").arg(10000 + employees)},
                                 {"designation", "Stylist"},
                                 {"branchId", branch},
                                 {"serviceIds", some}}));
    }
}

// Tab through the cards' controls, `count` times, then as many wheel notches on the cards.
bench::ViewFrames cardFrames(test::SignedIn& app, int count, int* cardsShown = nullptr) {
    app.window(false, QSize(1300, 860));
    auto* screen = new StaffScreen(app.scope());
    app.scope()->layout()->addWidget(screen);
    screen->show();
    bench::waitFor([&] { return screen->findChild<QScrollArea*>(QStringLiteral("staffCards")) != nullptr; });
    QTest::qWait(50);
    bench::ViewFrames out;
    if (cardsShown)
        *cardsShown = countCards(screen);
    if (auto* cards = screen->findChild<QScrollArea*>(QStringLiteral("staffCards"))) {
        cards->widget()->setFocus();
        // To the window's focus widget, as the window system would: Tab moves on from it.
        const auto tab = [cards](int) {
            QWidget* at = cards->window()->focusWidget();
            QTest::keyClick(at ? at : cards->widget(), Qt::Key_Tab);
        };
        out.keys = bench::keystrokeFrames(count, tab);
        out.wheel = bench::wheelFrames(cards, count);
    }
    delete screen;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const bench::ScreenEnvironment environment;
    test::FakePlugins plugins;

    test::SignedIn app;
    const int runs = quick ? 3 : 9;
    int demoCards = 0;
    const bench::ViewFrames demoFrames = cardFrames(app, runs * 4, &demoCards);
    fill(app);
    const QString b = app.state().b();
    const Query here{{QStringLiteral("branchId"), QString::number(*app.state().branchId())}};

    std::vector<double> shown, replies;
    int cards = 0;
    for (int i = 0; i < runs; ++i) {
        QWidget* window = app.window(false, QSize(1300, 860));
        const double start = bench::nowMs();
        auto* screen = new StaffScreen(app.scope());
        app.scope()->layout()->addWidget(screen);
        while (countCards(screen) < 80 && bench::nowMs() - start < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        window->repaint();
        shown.push_back(bench::nowMs() - start);
        cards = countCards(screen);
        replies.push_back(bench::timed(1, [&] {
            QCoro::Task<QJsonObject> people = app.api().get(b + QStringLiteral("/employees"), here);
            QCoro::Task<QJsonObject> services = app.api().get(b + QStringLiteral("/services"));
            (void)run(std::move(people));
            (void)run(std::move(services));
        })[0]);
    }
    const double page = bench::median(shown), waited = bench::median(replies);

    // Resizes between two widths: each frame relays the same cards out.
    QWidget* window = app.window(false, QSize(1300, 860));
    auto* screen = new StaffScreen(app.scope());
    app.scope()->layout()->addWidget(screen);
    while (countCards(screen) < 80)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const int built = countCards(screen);
    std::vector<double> resized, repainted;
    for (int i = 0; i < runs * 10; ++i) {
        resized.push_back(bench::timed(1, [&] {
            window->resize(i % 2 ? 1300 : 1000, 860);
            QCoreApplication::processEvents();
            window->repaint();
        })[0]);
        repainted.push_back(bench::timed(1, [&] { window->repaint(); })[0]);
    }
    if (countCards(screen) != built)
        std::printf("  note: a resize rebuilt the cards (%d before, %d after)\n", built, countCards(screen));

    delete screen;
    const bench::ViewFrames bigFrames = cardFrames(app, runs * 4);
    if (bigFrames.keys.empty() || demoFrames.keys.empty())
        std::printf("  note: no cards to move through\n");

    std::printf("  %d cards painted\n", cards);
    const QString demo = QStringLiteral("the demo's %1 cards").arg(demoCards);
    std::vector<Figure> figures{
        {QStringLiteral("replies to painted cards"), page - waited, 100, QStringLiteral("the two replies"), waited},
        {QStringLiteral("a resize frame"), bench::median(resized), 16, QStringLiteral("repaint"), bench::median(repainted)},
        {QStringLiteral("a Tab to the next card, UI stall (median)"), bench::median(bigFrames.keys), 16, demo,
         bench::median(demoFrames.keys)},
        {QStringLiteral("a Tab to the next card, UI stall (p90)"), bench::percentile(bigFrames.keys, 0.9), 16, demo,
         bench::percentile(demoFrames.keys, 0.9)},
        // The demo's cards fit the page and do not scroll: the baseline is the window painted as it is.
        {QStringLiteral("scroll a wheel notch, p90 frame"), bench::percentile(bigFrames.wheel, 0.9), 16,
         QStringLiteral("repaint (p90)"), bench::percentile(repainted, 0.9)},
    };
    return bench::report("staff_page", figures, quick);
}
