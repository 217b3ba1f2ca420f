// Billing at the size of a busy branch, on the in-process stand-in service; run on demand. Each figure
// beside a baseline measured in the same run:
//
//   list-fetch     GET …/invoices?branchId of 20,000 bills; baseline the demo's own bills       target 80 ms
//   first-paint    the bills reply's last byte (its parse, rows and list built after it) → the bills
//                  list's first rows painted; baseline the demo's bills                        target 100 ms
//   open-stall     the longest UI stall from opening the page to its rows painted; baseline a plain
//                  QLineEdit keystroke                                                          target 16 ms
//   keystroke      the longest UI stall of one keystroke in the search, from the key through the pause the
//                  search waits for, its request, answer and list painted (median and p90 over the keys,
//                  typing "anan" and taking it back, the last Backspace bringing the whole list back);
//                  baseline a plain QLineEdit keystroke                                         target 16 ms
//   scroll         one wheel notch on the bills list and its viewport painted (p90); baseline the same
//                  on the demo's bills                                                          target 16 ms
//   new-bill       "New bill" → the dialog shown with today's bookings loaded; baseline the same on the
//                  demo's bills                                                                 target 150 ms
//
//   bench_billing [--quick]    (--quick: 5,000 bills, 3 runs)

#include "bench_util.h"
#include "screen_environment.h"
#include "paint_probe.h"

#include "api/api_client.h"
#include "devserver/dev_server.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/front_desk/billing/billing_screen.h"
#include "manager/front_desk/billing/bills_list.h"
#include "manager/front_desk/billing/new_invoice_dialog.h"
#include "manager/manager_scope.h"
#include "manager/widgets/loader.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"

#include <QApplication>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;

namespace {

// Copies the demo's bills at the first branch (with their lines) until it holds `total`.
void grow(test::TestServer& server, int total) {
    auto lock = server.server().store().lock();
    devserver::Db& db = lock.db();
    const qint64 branch = server.branchIds().value(0);
    const qint64 have = db.integer("SELECT COUNT(*) FROM invoices WHERE branch_id = ?", branch).value_or(0);
    const qint64 top = db.integer("SELECT COALESCE(MAX(seq), 0) FROM invoices WHERE branch_id = ?", branch).value_or(0);
    db.run("BEGIN");
    for (qint64 n = 0; n < total - have; ++n) {
        const qint64 seq = top + 1 + n;
        char number[48];
        std::snprintf(number, sizeof number, "INV/B9/%02lld/%06lld", static_cast<long long>(seq / 100000),
                      static_cast<long long>(seq));
        db.run("INSERT INTO invoices (business_id, branch_id, number, fiscal_year, seq, date, customer_id, booking_id, "
               "booking_ref, status, subtotal, coupon_code, coupon_discount, bill_discount, redeem_points, "
               "points_discount, discount_total, charges_total, total, paid, balance, notes, created_by, created_at) "
               "SELECT business_id, branch_id, ?, 'bench', ?, date(date, ?), customer_id, NULL, NULL, status, subtotal, "
               "NULL, 0, 0, 0, 0, discount_total, charges_total, total, paid, balance, NULL, created_by, created_at "
               "FROM invoices WHERE branch_id = ? ORDER BY id LIMIT 1 OFFSET ?",
               std::string(number), static_cast<std::int64_t>(seq),
               std::to_string(-(n % 400)) + " days", branch, static_cast<std::int64_t>(n % std::max<qint64>(have, 1)));
    }
    db.run("COMMIT");
}

struct Load {
    double firstPaint = 0;  // the bills reply's last byte → the first rows painted
    double stall = 0;
};

// When the program's network manager (whichever it is) finishes a reply for the bills list: found as the
// parent its replies are added to, which every event filter of the application sees.
class BillsReplyClock : public QObject {
public:
    explicit BillsReplyClock(bench::PaintProbe& probe) : m_probe(probe) { qApp->installEventFilter(this); }
    ~BillsReplyClock() override { qApp->removeEventFilter(this); }
    double at = -1;  // on the probe's clock; -1 until the reply is in

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ChildAdded && !m_watched.contains(watched))
            if (auto* network = qobject_cast<QNetworkAccessManager*>(watched)) {
                m_watched << watched;
                connect(network, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
                    if (at < 0 && reply->url().path().endsWith(QLatin1String("/invoices")))
                        at = m_probe.elapsedMs();
                });
            }
        return false;
    }

private:
    bench::PaintProbe& m_probe;
    QList<QObject*> m_watched;
};

Load openScreen(test::SignedIn& app) {
    ManagerScope* scope = app.scope();
    bench::PaintProbe probe(bench::listViewport(QStringLiteral("bills")));
    bench::StallMeter stall;
    stall.start();
    probe.reset();
    // From the reply's last byte: the parse, the rows and the list are all on the way to the paint.
    const BillsReplyClock reply(probe);
    auto* screen = new BillingScreen(scope);
    scope->layout()->addWidget(screen);
    screen->show();
    bench::waitFor([&] { return probe.firstEndMs().has_value(); });
    Load load{reply.at >= 0 && probe.firstEndMs() ? *probe.firstEndMs() - reply.at : -1, stall.stop()};
    delete screen;
    return load;
}

// Typing "anan" in the search and taking it back with Backspace, `rounds` times, each key waited for
// through its search; the UI frame of each key.
const QString kTyped = QStringLiteral("anan");
void typeAndTakeBack(QWidget* field, int key) {
    const int at = key % (2 * int(kTyped.size()));
    if (at < kTyped.size())
        QTest::keyClicks(field, QString(kTyped.at(at)));
    else
        QTest::keyClick(field, Qt::Key_Backspace);
}

std::vector<double> keystrokes(test::SignedIn& app, int rounds) {
    auto* screen = new BillingScreen(app.scope());
    app.scope()->layout()->addWidget(screen);
    screen->show();
    bench::waitFor([&] { return screen->list()->page() != nullptr; });
    // The brand loader painted in place of the list while a key's search ran: a frame of its own, the
    // window painted twice for the key (the spinner, then the found bills).
    bench::PaintProbe spinner([](QObject* watched) { return dynamic_cast<TavimoLoader*>(watched) != nullptr; });
    const std::vector<double> frames = bench::keystrokeFrames(
        rounds * 2 * int(kTyped.size()), [&](int key) { typeAndTakeBack(screen->searchField(), key); },
        [&] { return !screen->searchPending() && screen->list()->page() != nullptr && !screen->list()->isLoading(); });
    std::printf("bench_billing: %zu keys typed, the loader's spinner painted %d times meanwhile\n", frames.size(),
                spinner.paints());
    delete screen;
    return frames;
}

// The baseline of a keystroke: the same keys in a plain QLineEdit in the same window.
std::vector<double> plainKeystrokes(test::SignedIn& app, int rounds) {
    auto* field = new QLineEdit(app.scope());
    app.scope()->layout()->addWidget(field);
    field->show();
    field->setFocus();
    const std::vector<double> frames =
        bench::keystrokeFrames(rounds * 2 * int(kTyped.size()), [&](int key) { typeAndTakeBack(field, key); });
    delete field;
    return frames;
}

// Wheel notches on the bills list, each painted.
std::vector<double> scrollFrames(test::SignedIn& app, int steps) {
    auto* screen = new BillingScreen(app.scope());
    app.scope()->layout()->addWidget(screen);
    screen->show();
    bench::waitFor([&] { return qobject_cast<BillsList*>(screen->list()->page()) != nullptr; });
    QTest::qWait(50);
    std::vector<double> frames;
    if (auto* bills = qobject_cast<BillsList*>(screen->list()->page()))
        frames = bench::wheelFrames(bills->view(), steps);
    delete screen;
    return frames;
}

double newBill(test::SignedIn& app) {
    const double start = bench::nowMs();
    bool done = false;
    auto task = [](QWidget* context, bool* finished) -> QCoro::Task<void> {
        co_await NewInvoiceDialog::open(context, std::nullopt);
        *finished = true;
    }(app.scope(), &done);
    NewInvoiceDialog* dialog = nullptr;
    bool loaded = false;
    bench::waitFor([&] {
        if (!dialog) {
            dialog = app.scope()->window()->findChild<NewInvoiceDialog*>();
            if (dialog)
                QObject::connect(dialog, &NewInvoiceDialog::loaded, [&] { loaded = true; });
        }
        return dialog && loaded;
    }, 10000);
    const double ms = bench::nowMs() - start;
    if (dialog)
        DialogHost::dismiss(dialog);
    bench::waitFor([&] { return done; }, 5000);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    test::FakePlugins plugins;
    const bool quick = bench::quick(argc, argv);
    const int runs = quick ? 3 : 9;
    const int size = quick ? 5000 : 20000;
    const bench::ScreenEnvironment environment;

    test::TestServer server;
    test::SignedIn app(server);
    app.window(false, QSize(1300, 900));
    if (!app.scope()->layout())
        (new QVBoxLayout(app.scope()))->setContentsMargins(0, 0, 0, 0);
    const Query query{{QStringLiteral("branchId"), QString::number(app.state().branchId().value_or(0))}};
    const QString path = app.state().b() + QStringLiteral("/invoices");

    const auto measure = [&](std::vector<double>& fetch, std::vector<double>& paint, std::vector<double>& stall,
                             std::vector<double>& dialog) {
        for (int run = 0; run < runs; ++run) {
            const double start = bench::nowMs();
            (void)test::run(app.api().getBytes(path, query));
            fetch.push_back(bench::nowMs() - start);
            const Load load = openScreen(app);
            paint.push_back(load.firstPaint);
            stall.push_back(load.stall);
            dialog.push_back(newBill(app));
        }
    };
    (void)openScreen(app);  // warms fonts, icons and styles up, so neither side pays for them
    std::vector<double> smallFetch, smallPaint, smallStall, smallDialog;
    measure(smallFetch, smallPaint, smallStall, smallDialog);
    // What the page's opening costs whatever the list's size, beside the stall figure below.
    std::printf("bench_billing: the demo's bills open with a longest UI stall of %.2f ms (median)\n",
                bench::median(smallStall));
    const std::vector<double> smallScroll = scrollFrames(app, runs * 8);

    grow(server, size);
    std::printf("bench_billing: %d bills at the first branch\n", size);
    std::vector<double> fetch, paint, stall, dialog;
    measure(fetch, paint, stall, dialog);
    const std::vector<double> scroll = scrollFrames(app, runs * 8);
    const int rounds = quick ? 2 : 4;
    const std::vector<double> keys = keystrokes(app, rounds);
    const std::vector<double> plain = plainKeystrokes(app, rounds);
    const double plainKeys = bench::median(plain);

    return bench::report(
        "bench_billing",
        {{"service list of " + QString::number(size) + " bills", bench::median(fetch), 80, "demo bills",
          bench::median(smallFetch)},
         {"reply to first rows painted", bench::median(paint), 100, "demo bills", bench::median(smallPaint)},
         {"longest UI stall from opening the page", bench::median(stall), 16, "a QLineEdit keystroke", plainKeys},
         {"search: UI stall per key (median)", bench::median(keys), 16, "a QLineEdit keystroke", plainKeys},
         {"search: UI stall per key (p90)", bench::percentile(keys, 0.9), 16, "a QLineEdit keystroke (p90)",
          bench::percentile(plain, 0.9)},
         {"scroll a wheel notch, p90 frame", bench::percentile(scroll, 0.9), 16, "demo bills",
          bench::percentile(smallScroll, 0.9)},
         {"new bill: open with bookings loaded", bench::median(dialog), 150, "demo bills",
          bench::median(smallDialog)}},
        quick);
}
