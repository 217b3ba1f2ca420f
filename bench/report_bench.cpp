// The reports and the dashboard: the bytes of a reply of 50,000 report rows to the table's first paint, the
// parse included as the page reads its answer (beside a bare table view over the same 1000 texts), its
// totals added up on the worker thread, the dashboard of a year (366 days) from its reply's bytes to its
// first paint (beside a bare widget painting the 366 days as one polyline), and the report
// PDF of the 50,000 rows (beside a bare QPdfWriter loop putting the same cells as plain text on as many
// pages, the least such a file takes, timed in the same run; the report may take 1.3 times as long).
// The frames of the 50,000-row table beside the bare table: the page has no search or filter field, so the
// keystroke is the table's own, Page Down (the key that moves the most; median and p90 of the UI stall it
// causes), and a wheel notch on the table painted (p90).
//
//     report_bench [--quick]       (--quick: 5,000 rows for the PDF)

#include "bench/bench_util.h"
#include "bench/paint_probe.h"
#include "bench/screen_environment.h"

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/reports/dashboard_body.h"
#include "manager/reports/dashboard_data.h"
#include "manager/reports/report_pdf.h"
#include "manager/reports/report_table.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/theme_scope.h"

#include <QAbstractTableModel>
#include <QBuffer>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTableView>
#include <QTest>
#include <algorithm>

using namespace tavimo;
using bench::Figure;
using test::run;

namespace {

const QStringList kColumns{QStringLiteral("date"),  QStringLiteral("invoice"), QStringLiteral("customer"),
                           QStringLiteral("gross"), QStringLiteral("discounts"), QStringLiteral("tax"),
                           QStringLiteral("charges"), QStringLiteral("total"), QStringLiteral("paid"),
                           QStringLiteral("balance"), QStringLiteral("status")};

QJsonArray salesRows(int n) {
    QJsonArray rows;
    for (int i = 0; i < n; ++i) {
        const QString amount = QStringLiteral("%1.%2").arg(500 + i % 9000).arg(i % 100, 2, 10, QLatin1Char('0'));
        rows.append(QJsonArray{QDate(2026, 1, 1).addDays(i % 365).toString(Qt::ISODate),
                               QStringLiteral("INV/B1/26-27/%1").arg(i + 1, 5, 10, QLatin1Char('0')),
                               QStringLiteral("Customer %1").arg(i % 3000), amount, QStringLiteral("0.00"),
                               QStringLiteral("90.00"), QStringLiteral("0.00"), amount, amount, QStringLiteral("0.00"),
                               i % 7 == 0 ? QStringLiteral("partially_paid") : QStringLiteral("paid")});
    }
    return rows;
}

QJsonObject yearReply() {
    QJsonArray series;
    for (int i = 0; i < 366; ++i)
        series.append(QJsonObject{{"date", QDate(2026, 1, 1).addDays(i).toString(Qt::ISODate)},
                                  {"revenue", QStringLiteral("%1.00").arg(40000 + (i * 7919) % 30000)},
                                  {"collected", QStringLiteral("%1.00").arg(38000 + (i * 104729) % 30000)},
                                  {"bookings", 10 + i % 12}});
    QJsonArray peak;
    for (int h = 0; h < 24; ++h)
        peak.append(h >= 10 && h <= 20 ? 100 + h * 3 : 0);
    QJsonArray ranks;
    for (int i = 0; i < 8; ++i)
        ranks.append(QJsonObject{{"name", QStringLiteral("Entry %1").arg(i)}, {"count", 100 - i}, {"invoices", 90 - i},
                                 {"revenue", "12345.00"}});
    return QJsonObject{
        {"money", QJsonObject{{"netRevenue", "9000000.00"}, {"grossSales", "9100000.00"}, {"discounts", "100000.00"},
                              {"collected", "8800000.00"}, {"cashCollected", "3000000.00"}, {"digitalCollected", "5800000.00"},
                              {"outstanding", "60000.00"}, {"expenses", "1200000.00"}, {"estimatedProfit", "7800000.00"},
                              {"byMethod", QJsonArray{QJsonObject{{"method", "cash"}, {"amount", "3000000.00"}},
                                                      QJsonObject{{"method", "upi"}, {"amount", "5800000.00"}}}}}},
        {"bookings", QJsonObject{{"total", 4200}, {"completed", 3900}, {"pending", 20}}},
        {"series", series},
        {"peakHours", peak},
        {"topServices", ranks},
        {"employees", ranks}};
}

// The baseline of the table: the same 1000 rows as plain texts in a bare view.
QList<QStringList> plainTexts(const QJsonArray& rows) {
    QList<QStringList> texts;
    for (int i = 0; i < 1000; ++i) {
        QStringList cells;
        for (const QJsonValue& cell : rows.at(i).toArray())
            cells << cell.toString();
        texts << cells;
    }
    return texts;
}

class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(QList<QStringList> rows) : m_rows(std::move(rows)) {}
    int rowCount(const QModelIndex& = {}) const override { return int(m_rows.size()); }
    int columnCount(const QModelIndex& = {}) const override { return int(kColumns.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        return role == Qt::DisplayRole ? QVariant(m_rows.at(index.row()).at(index.column())) : QVariant();
    }

private:
    QList<QStringList> m_rows;
};

// The baseline of the PDF: the least a writer does to put the same cells on as many pages (20 rows a
// page, as the report's come out): each cell's text at a point, no layout of it in a box, and the grid as
// one line under each row and the column edges once a page. Drawing a box and a laid-out text for every
// cell, as this loop once did, made a file three times the report's and took longer than the report
// itself, a baseline nothing could fail against.
QByteArray barePdf(const QJsonArray& rows) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(28, 28, 28, 28)));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Plus Jakarta Sans"), 8));
    const qreal width = 785.0 / kColumns.size(), top = 80, height = 22;
    const qreal baseline = (height + painter.fontMetrics().ascent() - painter.fontMetrics().descent()) / 2;
    const auto edges = [&](int count) {
        for (int c = 0; c <= kColumns.size(); ++c)
            painter.drawLine(QPointF(c * width, top), QPointF(c * width, top + count * height));
    };
    int onPage = 0;
    for (const QJsonValue& value : rows) {
        if (onPage == 20) {
            edges(onPage);
            writer.newPage();
            onPage = 0;
        }
        const QJsonArray row = value.toArray();
        const qreal y = top + onPage * height;
        for (int c = 0; c < kColumns.size(); ++c)
            painter.drawText(QPointF(c * width + 5, y + baseline), row.at(c).toString());
        painter.drawLine(QPointF(0, y + height), QPointF(kColumns.size() * width, y + height));
        ++onPage;
    }
    edges(onPage);
    painter.end();
    return bytes;
}

// The pages of a PDF the writer made: its page objects ("/Type /Page", not the "/Type /Pages" tree).
int pageCount(const QByteArray& pdf) {
    int pages = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at + 11, 1) != "s")
            ++pages;
    return pages;
}

// The dashboard's baseline: the year's revenue as one antialiased line in a plain widget of the chart's
// height, its points mapped to the widget on each paint, with no axes, labels or legend: the least a
// chart of those days costs to show. The line goes down as its segments with the pen's plain square ends,
// the painter's quickest wide line (one polyline of a year's zigzag days is a stroke outline crossing itself
// hundreds of times, ten times slower; round ends take its general stroker, four times slower).
class BarePolyline : public QWidget {
public:
    BarePolyline(QList<qreal> values, QWidget* parent) : QWidget(parent), m_values(std::move(values)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal highest = *std::max_element(m_values.begin(), m_values.end());
        const auto at = [&](int i) {
            return QPointF(width() * qreal(i) / qreal(m_values.size() - 1), height() * (1 - m_values.at(i) / highest));
        };
        QList<QLineF> segments;
        for (int i = 1; i < int(m_values.size()); ++i)
            segments << QLineF(at(i - 1), at(i));
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::darkMagenta, 2.5));
        painter.drawLines(segments);
    }

private:
    QList<qreal> m_values;
};

// The same texts in a bare table with no styling of ours, shown in `scope`: the floor the report is held to.
QTableView* shownPlainTable(const QList<QStringList>& texts, QWidget* scope) {
    auto* plain = new QTableView(scope);
    auto* model = new PlainModel(texts);
    model->setParent(plain);
    plain->setModel(model);
    scope->layout()->addWidget(plain);
    plain->show();
    return plain;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    QApplication application(argc, argv);
    const bool quick = bench::quick(argc, argv);
    const bench::ScreenEnvironment environment;
    test::FakePlugins plugins;
    test::SignedIn app;
    QWidget* window = app.window(false, QSize(1280, 900));
    (void)window;
    ManagerScope* scope = app.scope();
    std::vector<Figure> figures;

    // The table: the reply's bytes in hand to its first paint.
    const QJsonArray rows = salesRows(50000);
    QJsonArray columnNames;
    for (const QString& c : kColumns)
        columnNames.append(c);
    const QByteArray tableBytes =
        QJsonDocument(QJsonObject{{"columns", columnNames}, {"rows", rows}}).toJson(QJsonDocument::Compact);
    std::vector<double> table, bare, totals;
    for (int round = 0; round < (quick ? 2 : 5); ++round) {
        double start = bench::nowMs();
        const QJsonObject answer = QJsonDocument::fromJson(tableBytes).object();
        QStringList columns;
        for (const QJsonValue& c : answer.value(QLatin1String("columns")).toArray())
            columns << c.toString();
        auto* view = new ReportTable(columns, answer.value(QLatin1String("rows")).toArray(), QStringLiteral("INR"), scope);
        scope->layout()->addWidget(view);
        view->show();
        (void)view->grab();
        table.push_back(bench::nowMs() - start);
        (void)QTest::qWaitFor([view] { return view->totalsSettled(); }, 30000);
        totals.push_back(bench::nowMs() - start);
        delete view;

        const QList<QStringList> texts = plainTexts(rows);
        start = bench::nowMs();
        auto* plain = shownPlainTable(texts, scope);
        (void)plain->grab();
        bare.push_back(bench::nowMs() - start);
        delete plain;
    }
    figures.push_back({QStringLiteral("50,000-row report, reply bytes to first paint"), bench::median(table), 300,
                       QStringLiteral("bare table of 1000 rows"), bench::median(bare)});
    figures.push_back({QStringLiteral("… its totals over all rows ready"), bench::median(totals), 0,
                       QStringLiteral("first paint"), bench::median(table)});

    {
        const int count = quick ? 20 : 60;
        const QJsonObject answer = QJsonDocument::fromJson(tableBytes).object();
        auto* view = new ReportTable(kColumns, answer.value(QLatin1String("rows")).toArray(), QStringLiteral("INR"), scope);
        scope->layout()->addWidget(view);
        view->show();
        (void)QTest::qWaitFor([view] { return view->totalsSettled(); }, 30000);
        const bench::ViewFrames big = bench::viewFrames(view->view(), count);
        delete view;

        const QList<QStringList> texts = plainTexts(rows);
        auto* plain = shownPlainTable(texts, scope);
        QTest::qWait(20);
        const bench::ViewFrames bareFrames = bench::viewFrames(plain, count);
        delete plain;
        figures.push_back({QStringLiteral("table: a Page Down key, UI stall (median)"), bench::median(big.keys), 16,
                           QStringLiteral("bare table"), bench::median(bareFrames.keys)});
        figures.push_back({QStringLiteral("table: a Page Down key, UI stall (p90)"), bench::percentile(big.keys, 0.9), 16,
                           QStringLiteral("bare table"), bench::percentile(bareFrames.keys, 0.9)});
        figures.push_back({QStringLiteral("table: scroll a wheel notch, p90 frame"), bench::percentile(big.wheel, 0.9), 16,
                           QStringLiteral("bare table"), bench::percentile(bareFrames.wheel, 0.9)});
    }

    // The dashboard of a year.
    const QByteArray dashboardBytes = QJsonDocument(yearReply()).toJson(QJsonDocument::Compact);
    std::vector<double> dashboard, chart;
    for (int round = 0; round < (quick ? 2 : 5); ++round) {
        double start = bench::nowMs();
        const QJsonObject reply = QJsonDocument::fromJson(dashboardBytes).object();
        auto* body = new DashboardBody(readDashboard(reply, QStringLiteral("INR")), app.state().salon(),
                                       QStringLiteral("Priya Sharma"), 10, scope);
        scope->layout()->addWidget(body);
        body->show();
        (void)body->grab();
        dashboard.push_back(bench::nowMs() - start);
        delete body;

        start = bench::nowMs();
        QList<qreal> revenue;
        for (int i = 0; i < 366; ++i)
            revenue << 40000 + (i * 7919) % 30000;
        auto* line = new BarePolyline(revenue, scope);
        line->setFixedHeight(260);
        scope->layout()->addWidget(line);
        line->show();
        (void)line->grab();
        chart.push_back(bench::nowMs() - start);
        delete line;
    }
    figures.push_back({QStringLiteral("dashboard of a year, reply bytes to first paint"), bench::median(dashboard), 200,
                       QStringLiteral("one bare line of 366 days, plain widget"), bench::median(chart)});

    // The report PDF beside the bare writer loop.
    const QJsonArray pdfRows = quick ? salesRows(5000) : rows;
    double start = bench::nowMs();
    const QByteArray pdf = run(reportPdf(app.state(), kColumns, QStringLiteral("1 Jan 2026 – 31 Dec 2026"), pdfRows,
                                         QStringLiteral("Sales (invoices)")));
    const double ours = bench::nowMs() - start;
    start = bench::nowMs();
    const QByteArray plainPdf = barePdf(pdfRows);
    const double loop = bench::nowMs() - start;
    Figure pdfFigure{QStringLiteral("report PDF of %1 rows").arg(pdfRows.size()), ours, 0, QStringLiteral("bare QPdfWriter: same cells as plain text"),
                     loop};
    pdfFigure.targetMs = loop * 1.3;
    figures.push_back(pdfFigure);
    std::printf("  (PDF %lld bytes, %d pages; bare %lld bytes, %d pages)\n", qint64(pdf.size()), pageCount(pdf),
                qint64(plainPdf.size()), pageCount(plainPdf));
    return bench::report("report_bench", figures, quick);
}
