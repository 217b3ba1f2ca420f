// The Staff page with 80 employees at one branch and 60 services: from opening the page to its painted
// cards, less the time of the two replies it waits for (fetched beside it in the same run); and a window
// resize, which lays the cards out again without building them, beside a repaint at the same size.
//
//     staff_page [--quick]

#include "bench/bench_util.h"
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

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const bench::ScreenEnvironment environment;
    test::FakePlugins plugins;

    test::SignedIn app;
    fill(app);
    const QString b = app.state().b();
    const Query here{{QStringLiteral("branchId"), QString::number(*app.state().branchId())}};
    const int runs = quick ? 3 : 9;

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

    std::printf("  %d cards painted\n", cards);
    std::vector<Figure> figures{
        {QStringLiteral("replies to painted cards"), page - waited, 100, QStringLiteral("the two replies"), waited},
        {QStringLiteral("a resize frame"), bench::median(resized), 16, QStringLiteral("repaint"), bench::median(repainted)},
    };
    return bench::report("staff_page", figures, quick);
}
