// The live queue page and the bookings day at the sizes of a busy salon, painted offscreen; run on demand.
// The queue is the page itself, signed in, polling a service on threads of its own that answers with a
// day's bytes: each figure follows the user's path from the poll's request (the answer's bytes, parsed and
// compared where the page does it) to the rows painted. Each figure beside a baseline measured in the same
// run:
//
//   first-frame     2,000 waiting: the first answer until painted, the longest turn of the UI thread (the
//                   page must keep answering); baseline 100 waiting                              target 16 ms
//   changed-frame   2,000 waiting, the polls of a busy minute (a priority walk-in put first, moving every
//                   estimate; the first in line sits down; a walk-in at the end; a card changes): the
//                   longest UI turn from a request until its answer is painted; baseline 100     target 16 ms
//   to-painted      those polls, the request until the Waiting column has painted (the service's answer,
//                   the parse and the paint; median); baseline 100 waiting                        target 100 ms
//   unchanged       an unchanged poll ("changed": false): the widgets of the window that paint after it;
//                   baseline those a clock minute paints                                          target none
//   clock           a minute passing (the clock check): the widgets that paint (the chair's list only);
//                   baseline those of a whole window's paint                                      target 1
//   one-card        2,000 waiting, a poll that changes one card in view: the widgets that paint, target
//                   1 (its list's viewport) beside the whole window's; and that repaint's time beside a
//                   repaint of the whole column                                                   target 16 ms
//   list-2000       2,000 bookings of a day: the reply's bytes → the list's first paint; baseline a demo
//                   day of 24                                                                    target 100 ms
//   grid-2000       the day grid of 2,000 bookings × 30 employees: the reply's bytes → the grid built and
//                   painted; baseline 24 × 9                                                     target 100 ms
//   grid-repaint    one full repaint of that grid (a scroll, a hover, the window uncovered); baseline
//                   24 × 9                                                                       target 16 ms
//
//   bench_queue_paint [--quick]    (--quick: fewer runs)

#include "bench_util.h"
#include "screen_environment.h"
#include "paint_probe.h"

#include "api/json_fields.h"
#include "format/format.h"
#include "manager/front_desk/bookings/bookings_list.h"
#include "manager/front_desk/bookings/day_grid.h"
#include "api/session.h"
#include "manager/app_state.h"
#include "manager/front_desk/queue/queue_column.h"
#include "manager/front_desk/queue/queue_model.h"
#include "manager/front_desk/queue/queue_screen.h"
#include "manager/manager_scope.h"
#include "platform/clock.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QMap>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <thread>

using namespace tavimo;

namespace {

// ---- The live queue: the page itself, against a service on its own thread, from the poll's bytes.

constexpr int kStaff = 40;

// The queue as the service would send it: who is in the chair, who waits in which order, and the
// estimates, which follow each entry's place in the line (a walk-in put first moves every one behind it).
struct QueueDay {
    QList<int> serving;
    QList<int> waiting;
    QSet<int> paid;
    int nextId = 1;
    int version = 1;

    QueueDay(int waitingCount, int servingCount) {
        for (int i = 0; i < servingCount; ++i)
            serving << nextId++;
        for (int i = 0; i < waitingCount; ++i)
            waiting << nextId++;
    }

    QJsonObject entry(int id, int place, bool inService) const {
        const QDateTime open(QDate(2026, 12, 16), QTime(10, 0), QTimeZone::utc());
        const bool appointment = id % 4 == 0;
        QJsonObject e{{"id", id},
                      {"bookingId", 1000 + id},
                      {"state", inService ? "in_service" : "waiting"},
                      {"token", QStringLiteral("A%1").arg(id, 3, 10, QLatin1Char('0'))},
                      {"kind", appointment ? "appointment" : "walk_in"},
                      {"customerName", QStringLiteral("Customer %1").arg(id)},
                      {"isVip", id % 9 == 0},
                      {"isPriority", id % 13 == 0},
                      {"services", id % 3 ? "Haircut (women), Blow-dry" : "Classic facial"},
                      {"durationMinutes", 30 + (id % 4) * 15},
                      {"servingEmployeeId", inService ? QJsonValue(1 + place % kStaff) : QJsonValue()},
                      {"pinnedEmployeeId", !inService && id % 7 == 0 ? QJsonValue(1 + id % kStaff) : QJsonValue()},
                      {"startedAt", inService ? QJsonValue(open.addSecs(place * 60).toString(Qt::ISODate)) : QJsonValue()},
                      {"pausedSeconds", inService ? QJsonValue(0) : QJsonValue()},
                      {"paused", false},
                      {"pauseReason", QJsonValue()},
                      {"assistants", QJsonValue()},
                      {"scheduledAt", appointment ? QJsonValue(open.addSecs(3600).toString(Qt::ISODate)) : QJsonValue()},
                      {"paymentStatus", paid.contains(id) ? "paid" : "unpaid"}};
        if (!inService) {
            const int wait = 5 + place * 3;
            e.insert("estimate", QJsonObject{{"employeeId", 1 + place % kStaff},
                                             {"startAt", open.addSecs(qint64(wait) * 60).toString(Qt::ISODate)},
                                             {"waitMinutes", wait},
                                             {"rangeLowMinutes", wait - 5},
                                             {"rangeHighMinutes", wait + 10},
                                             {"reason", QJsonValue()}});
        } else {
            e.insert("estimate", QJsonValue());
        }
        return e;
    }

    QByteArray bytes() const {
        QJsonArray entries;
        for (int i = 0; i < serving.size(); ++i)
            entries << entry(serving[i], i, true);
        for (int i = 0; i < waiting.size(); ++i)
            entries << entry(waiting[i], i, false);
        QJsonArray staff;
        for (int i = 1; i <= kStaff; ++i)
            staff << QJsonObject{{"id", i}, {"name", QStringLiteral("Stylist %1").arg(i)},
                                 {"workStatus", i <= serving.size() ? "busy" : "available"}};
        return QJsonDocument(QJsonObject{{"version", version},
                                         {"changed", true},
                                         {"serverTime", "2026-12-16T10:30:00Z"},
                                         {"entries", entries},
                                         {"employees", staff}})
            .toJson(QJsonDocument::Compact);
    }
};

// The service the page polls, on threads of its own (sending a big answer is not the page's work): the
// sign-in's two calls and the queue's answer, the bytes the benchmark set last, or "changed": false when
// the poll sends their version back. The first queue answer waits until released, so the page is built and
// settled before it comes.
class QueueService {
public:
    QueueService() {
        m_server.Get("/api/v1/me", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"user":{"id":5,"name":"Asha","businesses":[{"id":1}],"staffProfiles":[]}})",
                            "application/json");
        });
        m_server.Get("/api/v1/businesses/1", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"business":{"id":1,"name":"Glow","currency":"INR"},)"
                            R"("branches":[{"id":11,"name":"MG Road"}],"links":[],)"
                            R"("myPermissions":["bookings.view","queue.manage","billing.create"]})",
                            "application/json");
        });
        m_server.Get("/api/v1/businesses/1/branches/11/queue", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock lock(m_mutex);
            m_released.wait(lock, [this] { return m_open; });
            if (req.has_param("since") && req.get_param_value("since") == m_version) {
                res.set_content(R"({"changed":false,"version":)" + m_version + "}", "application/json");
                return;
            }
            // With a charset, httplib leaves the answer uncompressed: it would otherwise spend seconds on brotli
            // for a 2,000-entry answer (the client asks for br), which is not the page's time.
            res.set_content(m_bytes.constData(), size_t(m_bytes.size()), "application/json; charset=utf-8");
        });
        m_server.Get(".*", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~QueueService() {
        release();
        m_server.stop();
        m_thread.join();
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/v1").arg(m_port); }
    void answer(const QueueDay& day) {
        const QByteArray bytes = day.bytes();
        std::lock_guard lock(m_mutex);
        m_bytes = bytes;
        m_version = std::to_string(day.version);
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_open = false;
    QByteArray m_bytes;
    std::string m_version;
};

// The widgets of one window that paint, and their paint events by name, from the last reset.
class WindowPaints : public QObject {
public:
    explicit WindowPaints(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }
    void reset() {
        m_names.clear();
        m_counted.clear();
    }
    // Widgets that painted (one that painted twice counts once; names() shows the paint events).
    int count() const { return int(m_counted.size()); }
    QString names() const {
        QMap<QString, int> by;
        for (const QString& n : m_names)
            ++by[n];
        QStringList out;
        for (auto it = by.cbegin(); it != by.cend(); ++it)
            out << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
        return out.join(QLatin1Char(' '));
    }
    bool painted(const QWidget* widget) const { return m_seen.contains(widget); }
    void forget() { m_seen.clear(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->window() == m_window) {
                // A viewport by its view's name: "Waiting list>viewport".
                const QWidget* named = widget->objectName() == QLatin1String("qt_scrollarea_viewport") &&
                                               widget->parentWidget()
                                           ? widget->parentWidget()
                                           : widget;
                m_names << QString::fromLatin1(named->metaObject()->className()) +
                               (named->objectName().isEmpty() ? QString() : QLatin1Char('#') + named->objectName()) +
                               (named != widget ? QStringLiteral(">viewport") : QString());
                m_seen.insert(widget);
                m_counted.insert(widget);
            }
        }
        return false;
    }

private:
    QWidget* m_window;
    QStringList m_names;
    QSet<const QWidget*> m_seen;     // since forget()
    QSet<const QWidget*> m_counted;  // since reset()
};

// The live queue page signed in as a manager, in a window of the desk's size, holding `day`'s first answer.
struct QueuePage {
    QueueService service;
    std::unique_ptr<ManagerState> state;
    std::unique_ptr<QWidget> window;
    QueueScreen* screen = nullptr;
    std::unique_ptr<WindowPaints> paints;
    double firstFrame = 0;  // the longest UI frame from the first answer's release until it was painted

    explicit QueuePage(const QueueDay& day) {
        state = std::make_unique<ManagerState>(service.baseUrl());
        const QJsonObject user{{"id", 5}, {"name", "Asha"}, {"businesses", QJsonArray{QJsonObject{{"id", 1}}}}};
        test::run(state->session().apply(
            QJsonObject{{"accessToken", "a"}, {"refreshToken", "r"}, {"expiresIn", 3600}, {"user", user}}));
        test::run(state->afterSignIn());
        window = std::make_unique<QWidget>();
        window->resize(1280, 860);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scope = new ManagerScope(state.get(), nullptr, window.get());
        layout->addWidget(scope);
        ThemeScope::apply(window.get(), TavimoTheme::light(std::nullopt, true));
        paints = std::make_unique<WindowPaints>(window.get());
        service.answer(day);
        screen = new QueueScreen(scope);
        scope->layout()->addWidget(screen);
        screen->watchHandle().cancel();  // the benchmark polls; the first fetch is already on its way
        window->show();
        (void)QTest::qWaitForWindowExposed(window.get());
        QTest::qWait(100);
        bench::StallMeter stall;
        stall.start();
        paints->forget();
        service.release();
        QListView* waiting = screen->waitingColumn()->view();
        bench::waitFor([&] { return screen->held().has_value() && paints->painted(waiting->viewport()); }, 20000);
        bench::settle(30);
        firstFrame = stall.stop();
        QTest::qWait(50);
    }
    ~QueuePage() {
        paints.reset();
        window.reset();
        state.reset();
    }

    struct Poll {
        double longestFrame = 0;  // the UI thread's longest turn from the request until the answer was painted
        double toPainted = -1;    // ms from the request to the end of the waiting column's first paint after it
        int widgets = 0;          // widgets of the window that painted
        QString names;
    };
    // One poll as the poller makes it, answered with `day` (its version unchanged: "changed": false).
    Poll poll(const QueueDay& day) {
        service.answer(day);
        QWidget* viewport = screen->waitingColumn()->view()->viewport();
        bench::PaintProbe probe(viewport);
        bool answered = false;
        const QMetaObject::Connection seen = QObject::connect(screen, &QueueScreen::fetched, [&] { answered = true; });
        bench::StallMeter stall;
        paints->reset();
        paints->forget();
        stall.start();
        probe.reset();
        screen->fetch();
        bench::waitFor([&] { return answered; }, 20000);
        bench::waitFor([&] { return probe.firstEndMs().has_value(); }, 300);  // an unchanged answer paints nothing
        bench::settle(30);  // what a late layout or paint would add
        Poll out;
        out.longestFrame = stall.stop();
        out.toPainted = probe.firstEndMs().value_or(-1);
        out.widgets = paints->count();
        out.names = paints->names();
        QObject::disconnect(seen);
        QTest::qWait(20);
        return out;
    }
    // The widgets that paint when the whole window is painted again (the window uncovered).
    int wholeWindow() {
        paints->reset();
        window->repaint();
        return paints->count();
    }
};

struct QueueFigures {
    double firstFrame = 0;
    double changedFrame = 0;  // the longest frame over the changed polls
    double changedToPainted = 0;  // their median
    int unchangedWidgets = 0;
    QString unchangedNames;
    double cardPaintMs = 0;
    double columnPaintMs = 0;
    int cardWidgets = 0;
    QString cardNames;
    int clockWidgets = 0;
    QString clockNames;
    int windowWidgets = 0;
};

QueueFigures queueFigures(int waitingCount) {
    QueueDay day(waitingCount, 12);
    Clock::setNow(QDateTime(QDate(2026, 12, 16), QTime(10, 30, 10), QTimeZone::utc()));
    QueueScreen::setClockCheckInterval(std::chrono::milliseconds(50));
    QueueFigures out;
    QueuePage page(day);
    out.firstFrame = page.firstFrame;
    // Scrolled to the middle of the line, where the desk looks for a customer.
    QScrollBar* bar = page.screen->waitingColumn()->view()->verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    QTest::qWait(50);

    std::vector<double> frames, toPainted;
    const auto changed = [&](auto change) {
        change();
        ++day.version;
        const QueuePage::Poll p = page.poll(day);
        frames.push_back(p.longestFrame);
        toPainted.push_back(p.toPainted);
        return p;
    };
    // A priority walk-in put first: a new card at the top and every estimate behind it moves.
    changed([&] { day.waiting.prepend(day.nextId++); });
    // The first in line sits down: a card moves to the other column and the estimates move again.
    changed([&] { day.serving << day.waiting.takeFirst(); });
    // A walk-in joins at the end: one new card, nothing else changes.
    changed([&] { day.waiting << day.nextId++; });
    // One customer pays ahead: one card changes, in view.
    const int inView = page.screen->waitingColumn()->model()->idAt(
        page.screen->waitingColumn()->view()->indexAt(QPoint(10, 40)).row());
    const QueuePage::Poll card = changed([&] { day.paid.insert(inView); });
    out.cardWidgets = card.widgets;
    out.cardNames = card.names;
    {
        QWidget* viewport = page.screen->waitingColumn()->view()->viewport();
        bench::PaintProbe probe(viewport);
        ++day.version;
        day.paid.remove(inView);
        page.poll(day);
        out.cardPaintMs = probe.lastPaintMs();
        out.columnPaintMs = bench::paintNow(viewport);
    }
    out.changedFrame = *std::max_element(frames.begin(), frames.end());
    out.changedToPainted = bench::median(toPainted);

    const QueuePage::Poll same = page.poll(day);  // the version the page holds: "changed": false
    out.unchangedWidgets = same.widgets;
    out.unchangedNames = same.names;

    // A minute passes: the cards being served show it, nothing else does.
    QTest::qWait(150);
    page.paints->reset();
    Clock::advance(60 * 1000);
    QTest::qWait(300);
    out.clockWidgets = page.paints->count();
    out.clockNames = page.paints->names();
    out.windowWidgets = page.wholeWindow();
    Clock::reset();
    QueueScreen::setClockCheckInterval(QueueScreen::defaultClockCheck);
    return out;
}

// ---- The bookings day.

// The list as the service sends it: {"<key>": [ ... ]} in compact JSON.
QByteArray replyBytes(const char* key, const QList<QJsonObject>& list) {
    QJsonArray array;
    for (const QJsonObject& o : list)
        array.append(o);
    return QJsonDocument(QJsonObject{{QLatin1String(key), array}}).toJson(QJsonDocument::Compact);
}

// The list out of the reply's bytes, as the screens read an answer: one JSON tree, then its objects.
QList<QJsonObject> parsed(const QByteArray& bytes, const char* key) {
    return json::objects(QJsonDocument::fromJson(bytes).object().value(QLatin1String(key)));
}

QList<QJsonObject> dayBookings(int count, int employees) {
    QList<QJsonObject> out;
    const QDateTime day(QDate(2026, 12, 16), QTime(8, 30), QTimeZone("Asia/Kolkata"));
    const char* states[] = {"scheduled", "confirmed", "in_progress", "completed", "cancelled", "no_show"};
    for (int i = 0; i < count; ++i) {
        const QDateTime start = day.addSecs(qint64(i % 44) * 15 * 60);
        out << QJsonObject{{"id", i + 1},
                           {"ref", QStringLiteral("BK-%1").arg(i + 1, 5, 10, QLatin1Char('0'))},
                           {"type", i % 3 ? "appointment" : "walk_in"},
                           {"status", states[i % 6]},
                           {"paymentStatus", i % 4 ? "unpaid" : "paid"},
                           {"scheduledStartAt", start.toUTC().toString(Qt::ISODate)},
                           {"createdAt", start.addDays(-1).toUTC().toString(Qt::ISODate)},
                           {"durationMinutes", 30 + (i % 3) * 15},
                           {"customer", QJsonObject{{"id", i + 1}, {"name", QStringLiteral("Customer %1").arg(i + 1)}}},
                           {"services", QJsonArray{QJsonObject{{"name", "Haircut (women)"},
                                                               {"employeeId", 1 + (i * 7) % employees}}}},
                           {"money", QJsonObject{{"total", "800.00"}, {"paid", i % 4 ? "0.00" : "800.00"}}}};
    }
    return out;
}

QList<QJsonObject> employeeList(int employees) {
    QList<QJsonObject> out;
    for (int i = 1; i <= employees; ++i)
        out << QJsonObject{{"id", i}, {"name", QStringLiteral("Stylist %1").arg(i)}};
    return out;
}

double listFirstPaint(const QList<QJsonObject>& bookingList) {
    const QByteArray bytes = replyBytes("bookings", bookingList);
    QWidget window;
    window.resize(1200, 800);
    auto* layout = new QVBoxLayout(&window);
    ThemeScope::apply(&window, TavimoTheme::light(std::nullopt, true));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    bench::PaintProbe probe(bench::listViewport({}));
    probe.reset();
    const QList<QJsonObject> bookings = parsed(bytes, "bookings");
    auto* list = new BookingsList(bookings, [](const QJsonValue& total) { return total.toString(); }, &window);
    layout->addWidget(list);
    list->show();
    bench::waitFor([&] { return probe.firstEndMs().has_value(); }, 5000);
    return probe.firstEndMs().value_or(-1);
}

struct Grid {
    double first = 0;    // the replies' bytes → the grid built and painted
    double repaint = 0;  // one full repaint after that (median)
};

Grid gridPaint(const QList<QJsonObject>& bookingList, int employees, int runs) {
    const QByteArray bookingBytes = replyBytes("bookings", bookingList);
    const QByteArray employeeBytes = replyBytes("employees", employeeList(employees));
    QWidget window;
    window.resize(1400, 900);
    auto* layout = new QVBoxLayout(&window);
    ThemeScope::apply(&window, TavimoTheme::light(std::nullopt, true));
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
    QTest::qWait(30);
    Grid out;
    const double start = bench::nowMs();
    auto* view = new DayGridView(parsed(bookingBytes, "bookings"), parsed(employeeBytes, "employees"), &window);
    layout->addWidget(view);
    view->show();
    QCoreApplication::sendPostedEvents();  // the layout gives the grid its size
    (void)bench::paintNow(view->grid());
    out.first = bench::nowMs() - start;
    QTest::qWait(30);
    std::vector<double> times;
    for (int i = 0; i < runs * 3; ++i)
        times.push_back(bench::paintNow(view->grid()));
    out.repaint = bench::median(times);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    if (!std::getenv("TZ"))
        setenv("TZ", "Asia/Kolkata", 1);
    QApplication application(argc, argv);
    test::FakePlugins plugins;
    const bool quick = bench::quick(argc, argv);
    const int runs = quick ? 3 : 9;
    const bench::ScreenEnvironment environment;

    std::vector<QueueFigures> busy, quiet;
    for (int i = 0; i < runs; ++i) {
        busy.push_back(queueFigures(2000));
        quiet.push_back(queueFigures(100));
    }
    const auto med = [](const std::vector<QueueFigures>& all, auto field) {
        std::vector<double> values;
        for (const QueueFigures& f : all)
            values.push_back(double(f.*field));
        return bench::median(values);
    };
    const auto most = [](const std::vector<QueueFigures>& all, auto field) {
        double out = 0;
        for (const QueueFigures& f : all)
            out = std::max(out, double(f.*field));
        return out;
    };

    std::vector<double> list, listSmall;
    for (int i = 0; i < runs; ++i) {
        list.push_back(listFirstPaint(dayBookings(2000, 30)));
        listSmall.push_back(listFirstPaint(dayBookings(24, 9)));
    }
    std::vector<double> gridFirst, gridFirstSmall, gridRepaint, gridRepaintSmall;
    for (int i = 0; i < runs; ++i) {
        const Grid full = gridPaint(dayBookings(2000, 30), 30, runs);
        const Grid demo = gridPaint(dayBookings(24, 9), 9, runs);
        gridFirst.push_back(full.first);
        gridRepaint.push_back(full.repaint);
        gridFirstSmall.push_back(demo.first);
        gridRepaintSmall.push_back(demo.repaint);
    }

    std::printf("bench_queue_paint: widgets painted at 2,000 waiting (last run): unchanged poll [%s]; one changed "
                "card [%s]; a clock minute [%s]\n",
                qPrintable(busy.back().unchangedNames), qPrintable(busy.back().cardNames),
                qPrintable(busy.back().clockNames));
    // Counts: the most any run saw (one stray repaint is a fault, not noise).
    bench::Figure unchanged{"queue 2,000: unchanged poll, widgets painted", most(busy, &QueueFigures::unchangedWidgets),
                            0.5, "a clock minute", most(busy, &QueueFigures::clockWidgets)};
    unchanged.unit = QStringLiteral("widgets");
    bench::Figure clock{"queue: a clock minute, widgets painted", most(busy, &QueueFigures::clockWidgets), 1,
                        "the whole window", med(busy, &QueueFigures::windowWidgets)};
    clock.unit = QStringLiteral("widgets");
    bench::Figure cardWidgets{"queue 2,000: one changed card, widgets painted",
                              most(busy, &QueueFigures::cardWidgets), 1, "the whole window",
                              med(busy, &QueueFigures::windowWidgets)};
    cardWidgets.unit = QStringLiteral("widgets");
    return bench::report("bench_queue_paint",
                         {{"queue 2,000: first answer, longest UI frame", med(busy, &QueueFigures::firstFrame), 16,
                           "100 waiting", med(quiet, &QueueFigures::firstFrame)},
                          {"queue 2,000: changed polls, longest UI frame", med(busy, &QueueFigures::changedFrame), 16,
                           "100 waiting", med(quiet, &QueueFigures::changedFrame)},
                          {"queue 2,000: changed poll, request to painted", med(busy, &QueueFigures::changedToPainted),
                           100, "100 waiting", med(quiet, &QueueFigures::changedToPainted)},
                          unchanged,
                          clock,
                          cardWidgets,
                          {"queue 2,000: one changed card, its paint", med(busy, &QueueFigures::cardPaintMs), 16,
                           "whole column repainted", med(busy, &QueueFigures::columnPaintMs)},
                          {"bookings: list of 2,000 to first paint", bench::median(list), 100, "24 bookings",
                           bench::median(listSmall)},
                          {"bookings: grid 2,000 x 30, reply to painted", bench::median(gridFirst), 100, "24 x 9",
                           bench::median(gridFirstSmall)},
                          {"bookings: grid 2,000 x 30, one full repaint", bench::median(gridRepaint), 16, "24 x 9",
                           bench::median(gridRepaintSmall)}},
                         quick);
}
