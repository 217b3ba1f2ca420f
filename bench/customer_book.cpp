// The customer book with 100,000 customers (10,000 with --quick), on the bench's in-process service:
//   - the Customers page opened as the user opens it ("open page: …"): from the page's making through its
//     request on the program's own client, the reply read and decoded, to its first rows painted and to its
//     last row in the model, and the longest stall of the UI thread (a 1 ms heartbeat) to each; first of all
//     the process shows, so its first opening ("first open: …") pays what a page's first making in a
//     process pays (the fonts, style rules and icons it is the first to use), as the user's first click does;
//   - the service's whole list (beside GET /me, and beside its floors on this machine: copying its bytes once
//     into fresh memory, the same bytes fetched from a server that has them in hand, and SQLite stepping the
//     rows' columns alone) and a search, fetched by a plain HTTP client;
//   - from the reply's bytes already in hand ("reply in hand: …"): the list's first painted rows, all rows
//     in the model and the longest UI stall from the list's making until its last row; the same after a
//     plain-client fetch; the memory the rows keep (malloc's bytes in use, beside the same book kept as one
//     QJsonDocument);
//   - a keystroke and Enter in the search field of a 100,000-customer book.
// Each beside QJsonDocument::fromJson of the same reply (or the named baseline), measured in the same run.
//
//     customer_book [--quick]

#include "bench/bench_service.h"
#include "bench/bench_util.h"
#include "bench/screen_environment.h"

#include "bench/paint_probe.h"
#include "devserver/dev_server.h"
#include "devserver/seed.h"
#include "devserver/store.h"
#include "manager/app_state.h"
#include "manager/customers/customer_list.h"
#include "manager/customers/customers_screen.h"
#include "manager/manager_scope.h"
#include "manager/widgets/loader.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"

#include <httplib.h>

#include <QJsonDocument>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>
#include <cstring>
#include <malloc.h>
#include <string>
#include <memory>
#include <thread>
#include <nlohmann/json.hpp>

using namespace tavimo;
using bench::Figure;

namespace {

// The bytes malloc holds for the program now (every arena, and the blocks it mapped on their own), once
// the memory it keeps free has gone back: what the program keeps, unlike the resident size, which also
// counts freed memory malloc holds for reuse (or not, when a freed reply's pages are reused by the rows).
double heldMb() {
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// The book on the in-process service, fetched over one kept-alive connection.
struct Service {
    bench::BenchService service;
    std::string path;

    explicit Service(int customers)
        : service({.demoCustomers = customers}), path(service.business() + "/customers") {}
    QByteArray get(const std::string& query = {}) { return getPath(path + query); }
    QByteArray getPath(const std::string& at) { return QByteArray::fromStdString(service.get(at)); }
};

// The list's bytes served by a server that has them in hand (no work per request), fetched by the same plain
// client over one kept-alive connection: what sending and reading them costs, whatever makes them.
class BytesInHand {
  public:
    explicit BytesInHand(const QByteArray& bytes) : m_bytes(bytes.toStdString()) {
        m_server.Get("/bytes", [this](const httplib::Request&, httplib::Response& reply) {
            reply.set_content(m_bytes, "application/json");
        });
        const int port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        m_client = std::make_unique<httplib::Client>("127.0.0.1", port);
        m_client->set_keep_alive(true);
        m_client->set_read_timeout(60, 0);
    }
    ~BytesInHand() {
        m_client.reset();
        m_server.stop();
        m_thread.join();
    }
    size_t fetch() {
        const auto reply = m_client->Get("/bytes");
        return reply ? reply->body.size() : 0;
    }

  private:
    std::string m_bytes;
    httplib::Server m_server;
    std::thread m_thread;
    std::unique_ptr<httplib::Client> m_client;
};

// SQLite stepping the book's rows with the columns the list shows (its covering index, in name order), each
// text looked at where it lies: what reading the rows costs before a byte of the reply is written.
double rowsAloneMs(bench::BenchService& service) {
    auto lock = service.server().store().read();
    std::int64_t seen = 0;
    const double ms = bench::timed(1, [&] {
        auto rows = lock.db().query("SELECT id, name, is_vip, phone, email, created_at FROM customers "
                                    "WHERE business_id = ?1 ORDER BY name COLLATE NOCASE, id",
                                    service.demo().salonId);
        while (rows.step())
            seen += rows.integer(0) + static_cast<std::int64_t>(rows.textView(1).size()) + rows.flag(2) +
                    static_cast<std::int64_t>(rows.optTextView(3).value_or("").size() +
                                              rows.optTextView(4).value_or("").size()) +
                    rows.integer(5);
    })[0];
    if (seen == 0)
        std::printf("customer_book: the book had no rows\n");
    return ms;
}

double fromJsonMs(const QByteArray& bytes) {
    return bench::timed(1, [&] { (void)QJsonDocument::fromJson(bytes); })[0];
}

// A list in a shown window: ms to its first painted rows, ms to all rows, the longest the UI thread did
// not turn from the list's making (the page's opening) until its last row arrived (a 1 ms heartbeat), and the
// memory the rows keep once the reply's bytes are gone (malloc's bytes in use before and after).
struct ListRun {
    double firstPaint = 0, allRows = 0, longestStall = 0, keptMb = 0;
};
ListRun showList(QByteArray bytes) {
    QWidget window;
    window.resize(1200, 820);
    auto* column = new QVBoxLayout(&window);
    window.show();
    QCoreApplication::processEvents();
    // The reply's bytes go with the list's decoding unless the caller holds them too: counted in neither.
    const double before = heldMb() - (bytes.isDetached() ? double(bytes.capacity()) / (1024.0 * 1024.0) : 0.0);
    ListRun run;
    bench::StallMeter stall;
    stall.start();
    const double start = bench::nowMs();
    auto* list = new CustomerList(std::move(bytes), QStringLiteral("INR"), {}, {}, {}, &window);
    column->addWidget(list);
    while (list->model()->rowCount() == 0 && list->decoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    list->view()->repaint();
    run.firstPaint = bench::nowMs() - start;
    // The stall counts from the list's making (the page's opening) until its last row has arrived.
    while (list->decoding())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    run.allRows = bench::nowMs() - start;
    run.longestStall = stall.stop();
    QCoreApplication::processEvents();  // the decoder's end (it frees the reply) is handed back
    run.keptMb = heldMb() - before;
    return run;
}

// The Customers page opened as the user opens it, on the bench's service: from the page's making (the
// click in the side bar) through its request on the program's own client, the reply read and its rows
// decoded, to the first rows painted (ms), and on to the last row in the model; the longest the UI thread
// did not turn (a 1 ms heartbeat) from the making to the first rows painted, and on to the last row.
struct PageRun {
    double firstRows = 0, allRows = 0, stallToFirst = 0, stallToLast = 0;
};
PageRun openPage(ManagerScope* scope) {
    bench::PaintProbe probe(bench::listViewport(QStringLiteral("customers")));
    bench::StallMeter toFirst, toLast;
    toFirst.start();
    toLast.start();
    probe.reset();
    auto* screen = new CustomersScreen(scope);
    scope->layout()->addWidget(screen);
    screen->show();
    PageRun run;
    if (!bench::waitFor([&] { return probe.firstEndMs().has_value(); }, 60000))
        std::printf("customer_book: the page's first rows never painted\n");
    run.stallToFirst = toFirst.stop();
    run.firstRows = probe.firstEndMs().value_or(-1);
    const auto settled = [&] {
        auto* list = screen->list() ? qobject_cast<CustomerList*>(screen->list()->page()) : nullptr;
        return list && !list->decoding();
    };
    bench::waitFor(settled, 60000);
    run.allRows = probe.elapsedMs();
    run.stallToLast = toLast.stop();
    delete screen;
    QCoreApplication::processEvents();  // the decoder's end is handed back
    return run;
}

// The program signed in as the salon's owner on `service`, its window shown (light dense theme) with the
// scope the pages are made in.
struct Program {
    ManagerState state;
    QWidget window;
    ManagerScope* scope = nullptr;

    explicit Program(bench::BenchService& service) : state(QString::fromStdString(service.baseUrl())) {
        const QJsonObject login{
            {QStringLiteral("login"), QString::fromStdString(service.demo().ownerEmail)},
            {QStringLiteral("password"), QString::fromStdString(bench::BenchService::password())}};
        (void)test::run(state.api().signIn(QStringLiteral("/auth/login"), login));
        test::run(state.afterSignIn());
        window.resize(1200, 820);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        scope = new ManagerScope(&state);
        layout->addWidget(scope);
        ThemeScope::apply(&window, TavimoTheme::light(std::nullopt, true));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            std::printf("customer_book: the window was not exposed\n");
    }
    ~Program() { delete scope; }
};

std::vector<Figure> book(int customers, int runs) {
    Service service(customers);
    // The page opened as the user opens it, through the program's client on the same service, before the
    // process shows anything else: its first run is the page's first opening in the process.
    std::vector<double> pageFirst, pageAll, pageStall, pageStallLast;
    {
        Program program(service.service);
        for (int i = 0; i < runs; ++i) {
            const PageRun opened = openPage(program.scope);
            pageFirst.push_back(opened.firstRows);
            pageAll.push_back(opened.allRows);
            pageStall.push_back(opened.stallToFirst);
            pageStallLast.push_back(opened.stallToLast);
        }
    }
    std::vector<double> list, search, me, parse, parseSearch, first, all, stall, enter, kept;
    QByteArray whole = service.get();
    const QByteArray found = service.get("?q=ana");
    // The same book through one QJsonDocument, kept as a page would keep it, counted the same way.
    const double before = heldMb();
    auto document = std::make_unique<QJsonDocument>(QJsonDocument::fromJson(whole));
    const double throughDocument = heldMb() - before;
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
        // The whole book fetched by the plain client, then its first rows painted from the bytes in hand.
        const double start = bench::nowMs();
        const ListRun again = showList(service.get());
        enter.push_back(bench::nowMs() - start - (again.allRows - again.firstPaint));
    }
    std::printf("customer_book: open page, each run: first rows");
    for (double ms : pageFirst)
        std::printf(" %.0f", ms);
    std::printf(" ms; longest UI stall to first rows");
    for (double ms : pageStall)
        std::printf(" %.1f", ms);
    std::printf(" ms, to the last row");
    for (double ms : pageStallLast)
        std::printf(" %.1f", ms);
    std::printf(" ms\n");
    // What the reply's size alone costs on this machine: its bytes copied once into memory just taken from
    // the system (the service writes them so, and the client reads them so). A page first touched costs far
    // more here than the copy itself; the service's list can never cost less than about twice this.
    std::vector<double> fresh, inHand, rowsAlone;
    {
        BytesInHand served(whole);
        for (int i = 0; i < runs; ++i) {
            inHand.push_back(bench::timed(1, [&] { (void)served.fetch(); })[0]);
            rowsAlone.push_back(rowsAloneMs(service.service));
        }
    }
    for (int i = 0; i < runs; ++i) {
        malloc_trim(0);
        fresh.push_back(bench::timed(1, [&] {
            std::string copy(size_t(whole.size()), '\0');
            std::memcpy(copy.data(), whole.constData(), size_t(whole.size()));
        })[0]);
    }
    const QString n = QString::number(customers);
    const double firstRowsGoal = customers > 10000 ? 700.0 : 150.0;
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
        {QStringLiteral("… its %1 MB into fresh memory once (a floor)").arg(whole.size() / 1e6, 0, 'f', 1),
         bench::median(fresh), 0, QStringLiteral("GET /me"), bench::median(me)},
        {QStringLiteral("… its bytes from a server with them in hand (a floor)"), bench::median(inHand), 0,
         QStringLiteral("GET /me"), bench::median(me)},
        {QStringLiteral("… SQLite stepping its %1 rows alone (a floor)").arg(n), bench::median(rowsAlone), 0,
         QStringLiteral("GET /me"), bench::median(me)},
        searched,
        {QStringLiteral("open page: to first rows painted"), bench::median(pageFirst), firstRowsGoal,
         QStringLiteral("service: whole list"), bench::median(list)},
        // The first opening alone, not the median of five: the one every user meets, and the slowest.
        {QStringLiteral("first open: longest UI stall to first rows"), pageStall.front(), 16,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("first open: longest UI stall to the last row"), pageStallLast.front(), 16,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("open page: longest UI stall to first rows"), bench::median(pageStall), 16,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("open page: longest UI stall to the last row"), bench::median(pageStallLast), 16,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("open page: to the last row in the model"), bench::median(pageAll), 0,
         QStringLiteral("service: whole list"), bench::median(list)},
        {QStringLiteral("reply in hand: to first painted rows"), bench::median(first), 100,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("reply in hand: all rows in the model"), bench::median(all), 600,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("reply in hand: longest UI stall to last row"), bench::median(stall), 16,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("plain fetch + reply in hand to first rows"), bench::median(enter), firstRowsGoal,
         QStringLiteral("fromJson"), fromJson},
        {QStringLiteral("memory kept by the rows"), bench::median(kept), 40,
         QStringLiteral("through QJsonDocument"), throughDocument, QStringLiteral("MB")},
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
