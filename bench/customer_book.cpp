// The customer book with 100,000 customers (10,000 with --quick): the service's whole list and a search, the
// list's first painted rows after the last byte, all rows in the model and the longest stall of the UI
// thread meanwhile (a 4 ms probe timer), Enter to the first rows, the memory the rows keep, and a keystroke
// in the search field. Each beside QJsonDocument::fromJson of the same reply (or the named baseline),
// measured in the same run.
//
//     customer_book [--quick]

#include "bench/bench_util.h"
#include "bench/screen_environment.h"

#include "devserver/dev_server.h"
#include "devserver/seed.h"
#include "manager/customers/customer_list.h"
#include "manager/customers/customers_screen.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "devserver/store.h"
#include "bench/paint_probe.h"
#include "manager/widgets/loader.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

using namespace tavimo;
using bench::Figure;

namespace {

const std::string kPassword = "bench-customers-2468";

double residentMb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Service {
    std::unique_ptr<devserver::DevServer> server;
    std::unique_ptr<httplib::Client> http;
    std::string token;
    std::string path;

    explicit Service(int customers) {
        devserver::Options options;
        options.seed = "demo";
        options.demoCustomers = customers;
        options.demoPassword = kPassword;
        options.passwordIterations = 1000;
        options.log = [](const std::string&) {};
        server = std::make_unique<devserver::DevServer>(options);
        server->start();
        http = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        http->set_read_timeout(60, 0);
        http->set_keep_alive(true);
        const auto login = http->Post("/api/v1/auth/login",
                                      nlohmann::json{{"login", server->demo()->ownerEmail}, {"password", kPassword},
                                                     {"app", "manager"}, {"device", "bench"}}
                                          .dump(),
                                      "application/json");
        token = nlohmann::json::parse(login->body).value("accessToken", "");
        path = "/api/v1/businesses/" + std::to_string(server->demo()->salonId) + "/customers";
    }
    QByteArray get(const std::string& query = {}) { return getPath(path + query); }
    QByteArray getPath(const std::string& at) {
        const auto reply = http->Get(at, {{"Authorization", "Bearer " + token}});
        return reply ? QByteArray::fromStdString(reply->body) : QByteArray();
    }
};

double fromJsonMs(const QByteArray& bytes) {
    return bench::timed(1, [&] { (void)QJsonDocument::fromJson(bytes); })[0];
}

// A list in a shown window: ms to its first painted rows, ms to all rows, the longest gap between two
// ticks of a 4 ms probe timer after the first rows are painted, and the memory kept once the reply's bytes are gone.
struct ListRun {
    double firstPaint = 0, allRows = 0, longestStall = 0, keptMb = 0;
};
ListRun showList(QByteArray bytes) {
    QWidget window;
    window.resize(1200, 820);
    auto* column = new QVBoxLayout(&window);
    window.show();
    QCoreApplication::processEvents();
    const double before = residentMb();
    ListRun run;
    double lastTick = bench::nowMs();
    QTimer probe;
    probe.setInterval(4);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        run.longestStall = std::max(run.longestStall, bench::nowMs() - lastTick);
        lastTick = bench::nowMs();
    });
    const double start = bench::nowMs();
    auto* list = new CustomerList(std::move(bytes), QStringLiteral("INR"), {}, {}, {}, &window);
    column->addWidget(list);
    probe.start();
    lastTick = bench::nowMs();
    while (list->model()->rowCount() == 0 && list->decoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    list->view()->repaint();
    run.firstPaint = bench::nowMs() - start;
    // The stall counts from the list's making (the page's opening) until its last row has arrived.
    while (list->decoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.allRows = bench::nowMs() - start;
    probe.stop();
    run.keptMb = residentMb() - before;
    return run;
}

std::vector<Figure> book(int customers, int runs) {
    Service service(customers);
    std::vector<double> list, search, me, parse, parseSearch, first, all, stall, enter, kept;
    QByteArray whole = service.get();
    const QByteArray found = service.get("?q=ana");
    // The same book through one QJsonDocument, kept as a page would keep it (measured first, before the
    // lists below leave freed memory behind for it to reuse).
    const double before = residentMb();
    auto document = std::make_unique<QJsonDocument>(QJsonDocument::fromJson(whole));
    const double throughDocument = residentMb() - before;
    document.reset();
    for (int i = 0; i < runs; ++i) {
        list.push_back(bench::timed(1, [&] { whole = service.get(); })[0]);
        search.push_back(bench::timed(1, [&] { (void)service.get("?q=ana"); })[0]);
        me.push_back(bench::timed(1, [&] { (void)service.getPath("/api/v1/me"); })[0]);
        parse.push_back(fromJsonMs(whole));
        parseSearch.push_back(fromJsonMs(found));
        const ListRun shown = showList(whole);
        first.push_back(shown.firstPaint);
        all.push_back(shown.allRows);
        stall.push_back(shown.longestStall);
        kept.push_back(shown.keptMb);
        // Enter with an empty search: the whole book fetched, its first rows painted.
        const double start = bench::nowMs();
        const ListRun again = showList(service.get());
        enter.push_back(bench::nowMs() - start - (again.allRows - again.firstPaint));
    }
    const QString n = QString::number(customers);
    const double fromJson = bench::median(parse);
    const int share = whole.isEmpty() ? 0 : int(100.0 * found.size() / whole.size() + 0.5);
    Figure wholeList{QStringLiteral("service: whole list of %1").arg(n), bench::median(list), 0,
                     QStringLiteral("GET /me"), bench::median(me)};
    wholeList.ratioTarget = 50;
    Figure searched{QStringLiteral("service: search \"ana\" (%1 % of the bytes)").arg(share), bench::median(search), 0,
                    QStringLiteral("the whole list"), bench::median(list)};
    searched.ratioTarget = 0.1;
    std::printf("customer_book: the whole list %.1f MB, the search %.2f MB\n", whole.size() / 1e6, found.size() / 1e6);
    return {
        wholeList,
        searched,
        {QStringLiteral("last byte to first painted rows"), bench::median(first), 100, QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("all rows in the model"), bench::median(all), 600, QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("longest UI stall, opening to the last row"), bench::median(stall), 16, QStringLiteral("fromJson"),
         fromJson},
        {QStringLiteral("Enter to first rows"), bench::median(enter), customers > 10000 ? 700.0 : 150.0,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("memory kept by the rows"), bench::median(kept), 40, QStringLiteral("through QJsonDocument"),
         throughDocument, QStringLiteral("MB")},
    };
}

// A keystroke in the search field of a book of `customers` (the book searches on Enter) beside one in a plain
// line edit, and the longest UI stall from Enter to the found rows shown (the search that runs).
std::vector<Figure> keystroke(int customers, int runs) {
    test::TestServer server;
    {
        // Grown straight in the database: the demo's customers and made-up ones up to `customers`.
        auto lock = server.server().store().lock();
        devserver::Db& db = lock.db();
        const std::int64_t business = server.server().demo()->salonId;
        db.run("BEGIN");
        db.run("WITH RECURSIVE n(i) AS (SELECT (SELECT COUNT(*) FROM customers WHERE business_id = ?1) UNION ALL "
               "SELECT i + 1 FROM n WHERE i + 1 < ?2) "
               "INSERT INTO customers (business_id, ref, name, phone, created_at) "
               "SELECT ?1, 'TAV-B' || i, 'Bench ' || i || CASE WHEN i % 25 = 0 THEN ' Ananda' ELSE ' Kumar' END, "
               "'7' || (100000000 + i), 0 FROM n",
               business, static_cast<std::int64_t>(customers));
        db.run("COMMIT");
    }
    test::SignedIn app(server);
    app.window(false, QSize(1200, 820));
    auto* screen = new CustomersScreen(app.scope());
    app.scope()->layout()->addWidget(screen);
    const auto settled = [&] {
        auto* list = screen->list() ? qobject_cast<CustomerList*>(screen->list()->page()) : nullptr;
        return screen->list() && !screen->list()->isLoading() && list && !list->decoding();
    };
    bench::waitFor(settled, 60000);
    auto* field = screen->findChild<QLineEdit*>(QStringLiteral("search"));
    QLineEdit plain;
    plain.show();
    std::vector<double> typed, edited;
    for (int i = 0; i < runs * 20; ++i) {
        typed.push_back(bench::timed(1, [&] {
            QTest::keyClick(field, Qt::Key_A);
            QCoreApplication::processEvents();
        })[0]);
        edited.push_back(bench::timed(1, [&] {
            QTest::keyClick(&plain, Qt::Key_A);
            QCoreApplication::processEvents();
        })[0]);
    }
    // Enter on "ana": the search's request, answer and rows, the longest the UI thread stalls meanwhile.
    std::vector<double> entered;
    for (int i = 0; i < runs; ++i) {
        field->setText(i % 2 ? QStringLiteral("ana") : QStringLiteral("nair"));
        bench::StallMeter stall;
        stall.start();
        QTest::keyClick(field, Qt::Key_Return);
        bench::waitFor(settled, 60000);
        QTest::qWait(20);
        entered.push_back(stall.stop());
    }
    return {{QStringLiteral("a keystroke in the search field (%1)").arg(customers), bench::median(typed), 16,
             QStringLiteral("plain line edit"), bench::median(edited)},
            {QStringLiteral("Enter: longest UI stall to the found rows"), bench::median(entered), 16,
             QStringLiteral("plain line edit"), bench::median(edited)}};
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const bench::ScreenEnvironment environment;
    test::FakePlugins plugins;

    std::vector<Figure> figures = book(quick ? 10000 : 100000, quick ? 2 : 5);
    for (const Figure& f : keystroke(quick ? 10000 : 100000, quick ? 2 : 5))
        figures.push_back(f);
    return bench::report("customer_book", figures, quick);
}
