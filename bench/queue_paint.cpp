// The live queue's columns and the bookings day at the sizes of a busy salon, painted offscreen; run on
// demand. Each timed paint starts from the service's reply bytes, so the parse the screen does is in it.
// Each figure beside a baseline measured in the same run:
//
//   queue-200       200 new entries: the reply's bytes → the Waiting column's first paint; baseline 10
//                   entries                                                                      target 50 ms
//   unchanged       the same answer again: the model's work (no row changes, no paint follows, both
//                   counted); baseline the same at 10 entries                                    target 1 ms
//   one-card        one entry changed: the repaint that follows (only its card); baseline a repaint of
//                   the whole column                                                             target 16 ms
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
#include "manager/front_desk/queue/queue_card.h"
#include "manager/front_desk/queue/queue_column.h"
#include "manager/front_desk/queue/queue_model.h"
#include "support/fake_plugins.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"

#include <QApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QListView>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

using namespace tavimo;

namespace {

QList<QJsonObject> queueEntries(int count, int employees) {
    QList<QJsonObject> out;
    for (int i = 0; i < count; ++i)
        out << QJsonObject{{"id", i + 1},
                           {"bookingId", 1000 + i},
                           {"state", "waiting"},
                           {"token", QStringLiteral("A%1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                           {"kind", i % 4 ? "walk_in" : "appointment"},
                           {"customerName", QStringLiteral("Customer %1").arg(i + 1)},
                           {"services", i % 3 ? "Haircut (women) · Blow-dry" : "Classic facial"},
                           {"durationMinutes", 30 + (i % 4) * 15},
                           {"estimatedStartAt", "2026-12-16T10:30:00Z"},
                           {"estimatedEmployeeId", 1 + i % employees},
                           {"isVip", i % 9 == 0},
                           {"isPriority", i % 13 == 0},
                           {"paymentStatus", i % 5 ? "unpaid" : "paid"}};
    return out;
}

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

QHash<qint64, QString> names(int employees) {
    QHash<qint64, QString> out;
    for (int i = 1; i <= employees; ++i)
        out.insert(i, QStringLiteral("Stylist %1").arg(i));
    return out;
}

struct Column {
    QWidget window;
    QueueColumn* column;
    explicit Column(int employees) {
        window.resize(700, 900);
        auto* layout = new QVBoxLayout(&window);
        column = new QueueColumn(QStringLiteral("Waiting"), {}, &window);
        layout->addWidget(column);
        column->model()->setEmployeeNames(names(employees));
        column->model()->setActionsFor([](const QJsonObject&) {
            return QList<QueueAction>{{"start", "Start", "play_arrow", QueueAction::Kind::Filled},
                                      {"more", "More", "more_vert", QueueAction::Kind::Menu}};
        });
        ThemeScope::apply(&window, TavimoTheme::light(std::nullopt, true));
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
    }
};

// New entries into an empty column, from the reply's bytes until its first paint with them.
double firstPaint(const QList<QJsonObject>& entries, int employees) {
    const QByteArray bytes = replyBytes("entries", entries);
    Column c(employees);
    QTest::qWait(20);
    bench::PaintProbe probe(c.column->view()->viewport());
    probe.counts = [&] { return c.column->model()->rowCount() > 0; };
    probe.reset();
    c.column->setEntries(parsed(bytes, "entries"));
    bench::waitFor([&] { return probe.firstEndMs().has_value(); }, 5000);
    return probe.firstEndMs().value_or(-1);
}

struct Unchanged {
    double ms = 0;
    int rowChanges = 0;
    int paints = 0;
};

Unchanged unchanged(const QList<QJsonObject>& entries, int employees, int runs) {
    Column c(employees);
    c.column->setEntries(entries);
    QTest::qWait(50);
    bench::PaintProbe probe(c.column->view()->viewport());
    QSignalSpy changed(c.column->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(c.column->model(), &QAbstractItemModel::modelReset);
    std::vector<double> times;
    for (int i = 0; i < runs * 10; ++i) {
        const QList<QJsonObject> again = entries;  // a fresh answer with the same content
        const double start = bench::nowMs();
        c.column->setEntries(again);
        times.push_back(bench::nowMs() - start);
    }
    QTest::qWait(50);
    return {bench::median(times), int(changed.count() + reset.count()), probe.paints()};
}

struct OneCard {
    double partial = 0;
    double whole = 0;
    int paints = 0;
};

OneCard oneCard(const QList<QJsonObject>& entries, int employees, int runs) {
    Column c(employees);
    c.column->setEntries(entries);
    QTest::qWait(50);
    bench::PaintProbe probe(c.column->view()->viewport());
    std::vector<double> partial, whole;
    int paints = 0;
    QList<QJsonObject> now = entries;
    for (int i = 0; i < runs * 3; ++i) {
        now[1].insert("customerName", QStringLiteral("Renamed %1").arg(i));
        probe.reset();
        c.column->setEntries(now);
        bench::waitFor([&] { return probe.paints() > 0; }, 2000);
        QTest::qWait(10);
        paints = std::max(paints, probe.paints());
        partial.push_back(probe.lastPaintMs());
        whole.push_back(bench::paintNow(c.column->view()->viewport()));
    }
    return {bench::median(partial), bench::median(whole), paints};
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

    std::vector<double> big, small;
    for (int i = 0; i < runs; ++i) {
        big.push_back(firstPaint(queueEntries(200, 40), 40));
        small.push_back(firstPaint(queueEntries(10, 9), 9));
    }
    const Unchanged same = unchanged(queueEntries(200, 40), 40, runs);
    const Unchanged sameSmall = unchanged(queueEntries(10, 9), 9, runs);
    const OneCard card = oneCard(queueEntries(200, 40), 40, runs);

    std::vector<double> list, listSmall;
    for (int i = 0; i < runs; ++i) {
        list.push_back(listFirstPaint(dayBookings(2000, 30)));
        listSmall.push_back(listFirstPaint(dayBookings(24, 9)));
    }
    std::vector<double> gridFirst, gridFirstSmall, gridRepaint, gridRepaintSmall;
    for (int i = 0; i < runs; ++i) {
        const Grid busy = gridPaint(dayBookings(2000, 30), 30, runs);
        const Grid quiet = gridPaint(dayBookings(24, 9), 9, runs);
        gridFirst.push_back(busy.first);
        gridRepaint.push_back(busy.repaint);
        gridFirstSmall.push_back(quiet.first);
        gridRepaintSmall.push_back(quiet.repaint);
    }

    std::printf("bench_queue_paint: unchanged answer: %d row changes, %d paints (both should be 0); one changed "
                "entry: at most %d paint(s)\n",
                same.rowChanges, same.paints, card.paints);
    return bench::report("bench_queue_paint",
                         {{"queue: 200 new entries to first paint", bench::median(big), 50, "10 entries",
                           bench::median(small)},
                          {"queue: unchanged answer (model work)", same.ms, 1, "10 entries", sameSmall.ms},
                          {"queue: one changed card repainted", card.partial, 16, "whole column repainted",
                           card.whole},
                          {"bookings: list of 2,000 to first paint", bench::median(list), 100, "24 bookings",
                           bench::median(listSmall)},
                          {"bookings: grid 2,000 x 30, reply to painted", bench::median(gridFirst), 100, "24 x 9",
                           bench::median(gridFirstSmall)},
                          {"bookings: grid 2,000 x 30, one full repaint", bench::median(gridRepaint), 16, "24 x 9",
                           bench::median(gridRepaintSmall)}},
                         quick);
}
