// The Payroll page of a month with 500 employees at the salon: from its reply (parsed) to the painted page,
// and the longest the UI thread stalls meanwhile; beside the same for the demo salon's own month, measured in
// the same run: the rows are painted, so a chain's month should cost little more than a salon's. Then the
// frames of the list: the page has no search or filter field, so the keystroke is the list's own, Page Down
// (median and p90 of the UI stall it causes), and a wheel notch on the list painted (p90).
//
//     payroll_page [--quick]

#include "bench/bench_util.h"
#include "bench/paint_probe.h"
#include "bench/screen_environment.h"

#include "api/api_client.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/staff/payroll_screen.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QListView>
#include <QVBoxLayout>

using namespace tavimo;
using bench::Figure;
using test::run;

namespace {

// Adds employees at the open branch until the salon has `total`, each with a monthly salary.
void grow(test::SignedIn& app, int total) {
    ApiClient& api = app.api();
    const QString b = app.state().b();
    int employees = int(run(api.get(b + QStringLiteral("/employees"))).value("employees").toArray().size());
    for (; employees < total; ++employees)
        run(api.post(b + QStringLiteral("/employees"),
                     QJsonObject{{"name", QStringLiteral("Bench Employee %1").arg(employees)},
                                 {"phone", QStringLiteral("9845%1").arg(100000 + employees)},
                                 {"designation", "Stylist"},
                                 {"branchId", *app.state().branchId()},
                                 {"salaryAmount", "25000.00"},
                                 {"salaryPeriod", "monthly"}}));
}

// This month's payroll worked out and its reply's bytes.
QByteArray monthReply(test::SignedIn& app) {
    const QDate first = QDate::currentDate().addDays(1 - QDate::currentDate().day());
    const QString from = Fmt::ymd(first), to = Fmt::ymd(first.addMonths(1).addDays(-1));
    const QString b = app.state().b();
    run(app.api().post(b + QStringLiteral("/payroll/generate"), QJsonObject{{"from", from}, {"to", to}}));
    return run(app.api().getBytes(b + QStringLiteral("/payroll"), {{"from", from}, {"to", to}}));
}

QCoro::Task<void> noReload() { co_return; }

struct Shown {
    double ms = 0;     // the reply's bytes → the page painted
    double stall = 0;  // the longest UI stall meanwhile
    int records = 0;
};

Shown show(test::SignedIn& app, const QByteArray& bytes) {
    QWidget* window = app.window(false, QSize(1300, 860));
    bench::StallMeter stall;
    stall.start();
    const double start = bench::nowMs();
    const QJsonObject reply = QJsonDocument::fromJson(bytes).object();
    QWidget* page = PayrollScreen::build(app.scope(), reply, &noReload);
    app.scope()->layout()->addWidget(page);
    page->show();
    window->repaint();
    Shown out{bench::nowMs() - start, 0, int(reply.value("records").toArray().size())};
    QCoreApplication::processEvents();
    out.stall = stall.stop();
    delete page;
    return out;
}

// The list's frames of the month of `bytes`.
bench::ViewFrames listFrames(test::SignedIn& app, const QByteArray& bytes, int count) {
    QWidget* window = app.window(false, QSize(1300, 860));
    QWidget* page = PayrollScreen::build(app.scope(), QJsonDocument::fromJson(bytes).object(), &noReload);
    app.scope()->layout()->addWidget(page);
    page->show();
    window->repaint();
    bench::ViewFrames out;
    if (auto* view = page->findChild<QListView*>(QStringLiteral("payrollRows")))
        out = bench::viewFrames(view, count);
    delete page;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const bench::ScreenEnvironment environment;
    test::FakePlugins plugins;
    const int runs = quick ? 3 : 9;
    const int size = 500;

    test::SignedIn app;
    if (!app.scope()->layout())
        (new QVBoxLayout(app.scope()))->setContentsMargins(0, 0, 0, 0);
    const QByteArray small = monthReply(app);
    (void)show(app, small);  // fonts, icons and styles warmed up for both
    std::vector<double> smallMs, smallStall;
    int smallRecords = 0;
    for (int i = 0; i < runs; ++i) {
        const Shown s = show(app, small);
        smallMs.push_back(s.ms);
        smallStall.push_back(s.stall);
        smallRecords = s.records;
    }
    const bench::ViewFrames smallFrames = listFrames(app, small, runs * 4);
    grow(app, size);
    const QByteArray big = monthReply(app);
    std::vector<double> bigMs, bigStall;
    int bigRecords = 0;
    for (int i = 0; i < runs; ++i) {
        const Shown s = show(app, big);
        bigMs.push_back(s.ms);
        bigStall.push_back(s.stall);
        bigRecords = s.records;
    }
    const bench::ViewFrames bigFrames = listFrames(app, big, runs * 4);
    std::printf("payroll_page: %d records beside the demo's %d\n", bigRecords, smallRecords);
    const QString baseline = QStringLiteral("the demo's %1 records").arg(smallRecords);
    return bench::report(
        "payroll_page",
        {{QStringLiteral("%1 records: reply to painted page").arg(bigRecords), bench::median(bigMs), 100, baseline,
          bench::median(smallMs)},
         {QStringLiteral("%1 records: longest UI stall").arg(bigRecords), bench::median(bigStall), 100, baseline,
          bench::median(smallStall)},
         {QStringLiteral("a Page Down key, UI stall (median)"), bench::median(bigFrames.keys), 16, baseline,
          bench::median(smallFrames.keys)},
         {QStringLiteral("a Page Down key, UI stall (p90)"), bench::percentile(bigFrames.keys, 0.9), 16, baseline,
          bench::percentile(smallFrames.keys, 0.9)},
         {QStringLiteral("scroll a wheel notch, p90 frame"), bench::percentile(bigFrames.wheel, 0.9), 16, baseline,
          bench::percentile(smallFrames.wheel, 0.9)}},
        quick);
}
