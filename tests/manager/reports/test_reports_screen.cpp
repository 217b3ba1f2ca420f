// The reports page on the stand-in service: which reports a member sees, the branch scope in the query, the
// table's rows, totals and foot line, the empty state, the printout's subtitle and job name, the exports'
// names and files, failures said, and the PDF progress with its Cancel.

#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/reports/report_list.h"
#include "manager/reports/report_progress.h"
#include "manager/reports/report_table.h"
#include "manager/reports/report_table_model.h"
#include "manager/reports/reports_screen.h"
#include "manager/widgets/loader.h"
#include "platform/clock.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/screen_fixture.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "widgets/assets.h"
#include "widgets/empty_state.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QFile>
#include <QJsonArray>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <ctime>

using namespace tavimo;
using tavimo::test::run;

namespace {

// Checks the report table alone and then the whole reports page, from the query it builds to the
// files it leaves. amountRows feeds the two table tests, which need no service. The page tests
// share one test server, made once in initTestCase, and each signs in afresh and puts a page into
// the signed-in scope through showPage. The load runs on after showPage returns, so a test waits
// for settled before it looks for a table or an empty state. Printing and saving end in the fake
// plugins, which keep the job names, suggested file names and PDF bytes the tests compare.
QJsonArray amountRows(int n) {
    QJsonArray rows;
    for (int i = 0; i < n; ++i)
        rows.append(QJsonArray{QStringLiteral("Bill %1").arg(i + 1), QStringLiteral("100.50")});
    return rows;
}

}  // namespace

class TestReportsScreen : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Held by pointer because it may only start once initTestCase has prepared the environment.
    // Every sign-in in this class takes the same server by reference.
    std::unique_ptr<test::TestServer> server;

    // The window is asked for before the scope that the page joins. The result of the wait is
    // dropped, so a page that does not appear in time fails in the caller's own checks. The layout
    // makes the scope's widget tree the owner of the page, so callers never delete it.
    ReportsScreen* showPage(test::SignedIn& app, bool dark = false) {
        app.window(dark, QSize(1280, 860));
        auto* page = new ReportsScreen(app.scope());
        app.scope()->layout()->addWidget(page);
        (void)QTest::qWaitFor([page] { return page->isVisible(); });
        return page;
    }
    // Both halves are needed: the view must have left the spinner, and no request may still be
    // running behind whatever is on view. It does not say that the load succeeded, so callers also
    // look for the table or the empty title.
    static bool settled(ReportsScreen* page) {
        return page->loader()->view() != Loader::View::Spinner && !page->loader()->isLoading();
    }

private slots:
    void initTestCase() {
        // The C library reads TZ again only at tzset, so the two calls belong together. They come
        // before the server starts and before a date is read, so that "today" and "the first of
        // the month" fall on the same day throughout.
        qputenv("TZ", "Asia/Kolkata");
        tzset();
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
        // Short notes keep the queue moving. printAndExport gives the error note 3000 ms to come
        // up, and it has to wait its turn behind the notes of the exports before it.
        NoteHost::setDuration(200);
        server = std::make_unique<test::TestServer>();
    }

    void footLine_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("tableRows");  // shown rows and the totals row
        QTest::newRow("1") << 1 << "1 row" << 1;
        QTest::newRow("2") << 2 << "2 rows" << 3;
        QTest::newRow("1000") << 1000 << "1000 rows" << 1001;
        // 1000 shown rows and the totals row make 1001 table rows, the same as in the case above.
        // Only the foot line and the total tell the two apart. A single row gets no totals row, so
        // its count stays 1, while two rows give 3.
        QTest::newRow("1001") << 1001 << "Showing the first 1000 of 1001 rows. Export to see all of them." << 1001;
    }
    // The first 1000 rows show; the totals cover every row (1001 × 100.50 = 100600.50).
    void footLine() {
        QFETCH(int, rows);
        QFETCH(QString, line);
        QFETCH(int, tableRows);
        ReportTable table({QStringLiteral("customer"), QStringLiteral("amount")}, amountRows(rows), QStringLiteral("INR"));
        QCOMPARE(table.footLine()->text(), line);
        QCOMPARE(table.model()->rowCount(), tableRows);
        QCOMPARE(table.model()->hasTotals(), rows >= 2);
        if (rows == 1001) {
            // The shown rows take indexes 0 to 999, so index 1000 is the totals row and column 1
            // the amount. The expected text has Indian digit grouping: the last three digits, then
            // pairs.
            const QModelIndex total = table.model()->index(1000, 1);
            QCOMPARE(total.data().toString(), QStringLiteral("₹1,00,600.50"));
            QCOMPARE(table.model()->index(1000, 0).data().toString(), QStringLiteral("Total"));
        }
        QCOMPARE(table.view()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    // A long report shows its rows at once and adds its totals up on a worker thread.
    void totalsOffTheUiThread() {
        // One row over the threshold is enough to move the sum to the worker.
        ReportTable table({QStringLiteral("customer"), QStringLiteral("amount")}, amountRows(ReportTable::workerRows + 1),
                          QStringLiteral("INR"));
        QVERIFY(!table.totalsSettled());
        // Until the sum arrives there is no totals row, so the count is just the shown rows. The
        // total then appears at index shownMost, one past the last of them. It covers all 2001
        // rows: 2001 × 100.50 = 201100.50.
        QCOMPARE(table.model()->rowCount(), ReportTableModel::shownMost);
        QTRY_VERIFY(table.totalsSettled());
        QCOMPARE(table.model()->index(ReportTableModel::shownMost, 1).data().toString(), QStringLiteral("₹2,01,100.50"));
    }

    // The owner sees the ten reports; the front desk lead, without the money permission, two.
    void reportList() {
        test::SignedIn owner(*server);
        QCOMPARE(showPage(owner)->list()->kinds().size(), 10);
        test::SignedIn lead(*server, {.login = QStringLiteral("farah@glowgrace.example")});
        ReportsScreen* page = showPage(lead);
        QCOMPARE(page->list()->kinds(), (QStringList{QStringLiteral("employees"), QStringLiteral("bookings")}));
        // The list alone would not prove that the lead may read a report. Waiting for the load and
        // finding a table shows that the service answered the one the page opens on.
        QTRY_VERIFY_WITH_TIMEOUT(settled(page), 10000);
        QVERIFY(page->findChild<ReportTable*>());
    }

    // Starts on staff performance for the whole business from the first of the month; the branch segment
    // adds branchId and fetches again; sales in both themes, then an empty range.
    void pageScopeAndEmpty() {
        test::SignedIn owner(*server);
        // The second pass builds a new page on the same sign-in. The checks on the starting kind
        // and query therefore also show that the branch and range chosen in the first pass do not
        // carry over.
        for (bool dark : {false, true}) {
            ReportsScreen* page = showPage(owner, dark);
            const QDate today = Clock::now().date();
            QCOMPARE(page->from(), QDate(today.year(), today.month(), 1));
            QCOMPARE(page->kind(), QStringLiteral("employees"));
            // For the whole business the query holds two entries. Choosing the branch adds
            // branchId as the last one, and because the loader key is spelled from the query, the
            // key then ends with it.
            QCOMPARE(page->query().size(), 2);
            QVERIFY(page->loaderKey().startsWith(QStringLiteral("employees-from=")));
            auto* scope = test::shown<SegmentedChoice>(page, QStringLiteral("reportScope"));
            QVERIFY(scope);
            QVERIFY(test::click(scope->button(1)));
            QVERIFY(!page->allBranches());
            QCOMPARE(page->query().last().first, QStringLiteral("branchId"));
            QVERIFY(page->loaderKey().endsWith(QStringLiteral("&branchId=") + QString::number(*owner.state().branchId())));
            QVERIFY(test::click(test::shown<QAbstractButton>(page, QStringLiteral("report-sales"))));
            QCOMPARE(page->kind(), QStringLiteral("sales"));
            QCOMPARE(page->title(), QStringLiteral("Sales (invoices)"));
            page->setRange(today.addDays(-30), today);
            // An empty state would count as settled too, so the table is part of the condition. It
            // also makes the pointer fetched on the next line good to use.
            QTRY_VERIFY_WITH_TIMEOUT(settled(page) && page->findChild<ReportTable*>(), 10000);
            auto* table = page->findChild<ReportTable*>();
            QVERIFY(table->model()->hasTotals());
            QCOMPARE(table->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Gross"));
            QTest::qWait(50);
            test::saveShot(page->window(), dark ? QStringLiteral("reports-dark") : QStringLiteral("reports"));

            page->setRange(QDate(2024, 1, 1), QDate(2024, 1, 31));
            QTRY_VERIFY_WITH_TIMEOUT(settled(page) && test::shown<QLabel>(page, QStringLiteral("emptyTitle")), 10000);
            QCOMPARE(test::shown<QLabel>(page, QStringLiteral("emptyTitle"))->text(), QStringLiteral("Nothing in this period"));
            // Looks for a table on view, not for any table object, so one that is hidden or on its
            // way out does not count.
            QVERIFY(!test::shown<ReportTable>(page, QStringLiteral("reportTable")));
            test::saveShot(page->window(), dark ? QStringLiteral("reports-empty-dark") : QStringLiteral("reports-empty"));
        }
    }

    void printout_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("all");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QString>("job");
        // initTestCase has already set the time zone when the data function runs, so this is the
        // local day the page will print.
        const QString today = QDate::currentDate().toString(QStringLiteral("d MMM yyyy"));
        QTest::newRow("sales, all branches") << "sales" << true << "1 Dec 2026 – 14 Dec 2026 · All branches"
                                             << "Tavimo Sales (invoices) 2026-12-01";
        QTest::newRow("sales, the branch") << "sales" << false << "1 Dec 2026 – 14 Dec 2026 · Indiranagar"
                                           << "Tavimo Sales (invoices) 2026-12-01";
        // Stock is a state and not a period: the subtitle drops the chosen range for today's date.
        // The job name still takes the first day of the range, as it does for sales.
        QTest::newRow("inventory: stock as of today") << "inventory" << false << "Stock as of " + today + " · Indiranagar"
                                                      << "Tavimo Stock on hand (today) 2026-12-01";
    }
    void printout() {
        QFETCH(QString, kind);
        QFETCH(bool, all);
        test::SignedIn owner(*server);
        ReportsScreen* page = showPage(owner);
        page->setKind(kind);
        page->setAllBranches(all);
        // Nothing is awaited after the setters. The subtitle and the job name come from the chosen
        // kind, scope and range, and do not depend on loaded rows.
        page->setRange(QDate(2026, 12, 1), QDate(2026, 12, 14));
        QTEST(page->pdfSubtitle(), "subtitle");
        QTEST(page->jobName(), "job");
    }

    // The printout goes to the print dialog under its job name; the exports are the service's files under
    // their names; a refused export is said and saves nothing.
    void printAndExport() {
        test::SignedIn owner(*server);
        ReportsScreen* page = showPage(owner);
        page->setKind(QStringLiteral("payments"));
        const QDate today = Clock::now().date();
        page->setRange(today.addDays(-3), today);
        run(page->printPdf());
        QCOMPARE(plugins.print.jobNames.last(), page->jobName());
        QVERIFY(plugins.print.lastPdf.startsWith("%PDF"));

        QTemporaryDir dir;
        for (const char* format : {"csv", "xlsx"}) {
            const QString path = dir.filePath(QStringLiteral("out.") + QLatin1String(format));
            // Stands for the member's choice in the save dialog: the fake hands this path back,
            // whatever name was suggested.
            plugins.files.answer = path;
            run(page->download(QLatin1String(format)));
            QCOMPARE(plugins.files.suggestedNames.last(), page->exportName(QLatin1String(format)));
            QCOMPARE(plugins.files.filters.last().extensions, QStringList{QLatin1String(format)});
            QFile saved(path);
            QVERIFY(saved.open(QIODevice::ReadOnly));
            // The first bytes tell the formats apart: a CSV opens with the UTF-8 byte order mark,
            // and an xlsx file is a ZIP archive, which starts with "PK".
            QVERIFY(saved.readAll().startsWith(QLatin1String(format) == QLatin1String("csv") ? QByteArray("\xEF\xBB\xBF") : QByteArray("PK")));
        }
        // The export name carries both ends of the range, unlike the job name, which has only the
        // first day. A range of 11 to 14 December 2026 gives
        // tavimo-payments-2026-12-11-2026-12-14.xlsx.
        QCOMPARE(page->exportName(QStringLiteral("xlsx")),
                 QStringLiteral("tavimo-payments-%1-%2.xlsx").arg(today.addDays(-3).toString(Qt::ISODate), today.toString(Qt::ISODate)));

        // A path not used before, so a file found here could only come from the refused export.
        const QString refused = dir.filePath(QStringLiteral("refused.csv"));
        plugins.files.answer = refused;
        page->setRange(QDate(2026, 12, 10), QDate(2024, 1, 1));  // from after to: the service refuses it
        run(page->download(QStringLiteral("csv")));
        QVERIFY(!QFile::exists(refused));
        QTRY_VERIFY_WITH_TIMEOUT(NoteHost::of(page)->currentIsError(), 3000);  // after the "Saved" notes
    }

    // The export menu opens and closes from its button, with its three items in order.
    void exportMenu() {
        test::SignedIn owner(*server);
        ReportsScreen* page = showPage(owner);
        QStringList items;
        for (QAction* action : page->exportMenu()->actions())
            items << action->text();
        QCOMPARE(items, (QStringList{QStringLiteral("PDF (print or save)"), QStringLiteral("Excel (.xlsx)"), QStringLiteral("CSV")}));
        QVERIFY(test::click(page->exportButton()));
        QTRY_VERIFY(page->exportMenu()->isVisible());
        QTest::qWait(50);
        test::saveShot(page->exportMenu(), QStringLiteral("reports-export-menu"));
        page->exportMenu()->close();
        QVERIFY(!page->exportMenu()->isVisible());
    }

    // Nothing for 300 ms; then the page count as it goes; Cancel stops the job and the panel goes.
    void pdfProgress() {
        test::SignedIn owner(*server);
        for (bool dark : {false, true}) {
            ReportsScreen* page = showPage(owner, dark);
            // The job is shared: the test reports pages through it and can still read its
            // cancelled state after the panel has gone.
            auto job = std::make_shared<PdfJob>();
            auto progress = std::make_unique<PdfProgress>(page, job);
            QTest::qWait(100);
            // 100 ms in, the panel must still be hidden. The retrying check that follows then
            // covers the rest of the 300 ms delay.
            QVERIFY(!progress->shown());
            QTRY_VERIFY(progress->shown());
            QCOMPARE(progress->text(), QStringLiteral("Preparing the PDF…"));
            job->report(3, 12);
            QTRY_COMPARE(test::shown<QLabel>(page->window(), QStringLiteral("pdfProgressLine"))->text(),
                         QStringLiteral("Preparing the PDF… page 3 of 12"));
            QTest::qWait(50);
            test::saveShot(page->window(), dark ? QStringLiteral("reports-progress-dark") : QStringLiteral("reports-progress"));
            QVERIFY(test::click(test::button(progress->panel(), QStringLiteral("Cancel"))));
            // The job is cancelled by the time the click returns, so this is checked at once. The
            // panel goes a little later and is waited for.
            QVERIFY(job->cancelled());
            QTRY_VERIFY(!progress->shown());
        }
    }
};

QTEST_MAIN(TestReportsScreen)
#include "test_reports_screen.moc"
