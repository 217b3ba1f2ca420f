// The reports and the dashboard: the bytes of a reply of 50,000 report rows to the table's first paint, the
// parse included as the page reads its answer (beside a bare table view over the same 1000 texts), its
// totals added up on the worker thread, the dashboard of a year (366 days) from its reply's bytes to its
// first paint (beside one bare line chart of the 366 days), and the report
// PDF of the 50,000 rows (beside a bare QPdfWriter loop drawing the same cells, timed in the same run).
//
//     report_bench [--quick]       (--quick: 5,000 rows for the PDF)

#include "bench/bench_util.h"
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
#include <QChartView>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPdfWriter>
#include <QTableView>
#include <QTest>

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

// The baseline of the PDF: a bare writer drawing every cell in a grid, 20 rows a page.
QByteArray barePdf(const QJsonArray& rows) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF(28, 28, 28, 28)));
    QPainter painter(&writer);
    painter.setFont(QFont(QStringLiteral("Plus Jakarta Sans"), 8));
    const qreal width = 785.0 / kColumns.size();
    int onPage = 0;
    for (const QJsonValue& value : rows) {
        if (onPage == 20) {
            writer.newPage();
            onPage = 0;
        }
        const QJsonArray row = value.toArray();
        for (int c = 0; c < kColumns.size(); ++c) {
            const QRectF cell(c * width, 80 + onPage * 22, width, 22);
            painter.drawRect(cell);
            painter.drawText(cell.adjusted(5, 0, -5, 0), Qt::AlignVCenter, row.at(c).toString());
        }
        ++onPage;
    }
    painter.end();
    return bytes;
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

        QList<QStringList> texts;
        for (int i = 0; i < 1000; ++i) {
            QStringList cells;
            for (const QJsonValue& cell : rows.at(i).toArray())
                cells << cell.toString();
            texts << cells;
        }
        start = bench::nowMs();
        auto* plain = new QTableView(scope);
        auto* model = new PlainModel(texts);
        model->setParent(plain);
        plain->setModel(model);
        scope->layout()->addWidget(plain);
        plain->show();
        (void)plain->grab();
        bare.push_back(bench::nowMs() - start);
        delete plain;
    }
    figures.push_back({QStringLiteral("50,000-row report, reply bytes to first paint"), bench::median(table), 300,
                       QStringLiteral("bare table of 1000 rows"), bench::median(bare)});
    figures.push_back({QStringLiteral("… its totals over all rows ready"), bench::median(totals), 0,
                       QStringLiteral("first paint"), bench::median(table)});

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
        auto* line = new QLineSeries;
        for (int i = 0; i < 366; ++i)
            line->append(i, 40000 + (i * 7919) % 30000);
        auto* plainChart = new QChart;
        plainChart->setAnimationOptions(QChart::NoAnimation);
        plainChart->addSeries(line);
        plainChart->createDefaultAxes();
        auto* chartView = new QChartView(plainChart, scope);
        chartView->setFixedHeight(260);
        scope->layout()->addWidget(chartView);
        chartView->show();
        (void)chartView->grab();
        chart.push_back(bench::nowMs() - start);
        delete chartView;
    }
    figures.push_back({QStringLiteral("dashboard of a year, reply bytes to first paint"), bench::median(dashboard), 200,
                       QStringLiteral("one bare line chart of 366 days"), bench::median(chart)});

    // The report PDF beside the bare writer loop.
    const QJsonArray pdfRows = quick ? salesRows(5000) : rows;
    double start = bench::nowMs();
    const QByteArray pdf = run(reportPdf(app.state(), kColumns, QStringLiteral("1 Jan 2026 – 31 Dec 2026"), pdfRows,
                                         QStringLiteral("Sales (invoices)")));
    const double ours = bench::nowMs() - start;
    start = bench::nowMs();
    const QByteArray plainPdf = barePdf(pdfRows);
    const double loop = bench::nowMs() - start;
    Figure pdfFigure{QStringLiteral("report PDF of %1 rows").arg(pdfRows.size()), ours, 0, QStringLiteral("bare QPdfWriter loop"),
                     loop};
    pdfFigure.targetMs = loop * 1.3;
    figures.push_back(pdfFigure);
    std::printf("  (PDF %lld bytes, bare %lld bytes)\n", qint64(pdf.size()), qint64(plainPdf.size()));
    return bench::report("report_bench", figures, quick);
}
