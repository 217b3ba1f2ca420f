#pragma once
// The "Reports" page: ten reports the service makes for a range of days, for the whole business or the
// selected branch; the chosen one as a table with its totals, printed as the branded report PDF, or saved
// as the service's Excel or CSV file.

#include "api/api_client.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QMenu;
class QPushButton;

namespace tavimo {

class Loader;
class ManagerState;
class PageScaffold;
class RangeButton;
class ReportList;
class SegmentedChoice;

class ReportsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReportsScreen(QWidget* parent = nullptr);

    QString kind() const { return m_kind; }
    QDate from() const { return m_from; }
    QDate to() const { return m_to; }
    bool allBranches() const { return m_allBranches; }
    void setKind(const QString& kind);
    void setRange(QDate from, QDate to);
    void setAllBranches(bool on);

    // The title of the chosen report.
    QString title() const;
    // from, to and, with the flag off, branchId.
    Query query() const;
    // The kind, "-" and the query as text: a new one fetches the report afresh.
    QString loaderKey() const;
    // What the printout says under its title, and the print job's name.
    QString pdfSubtitle() const;
    QString jobName() const;
    // "tavimo-sales-2026-12-01-2026-12-14.xlsx"
    QString exportName(const QString& format) const;

    QCoro::Task<void> printPdf();
    QCoro::Task<void> download(QString format);

    Loader* loader() const { return m_loader; }
    ReportList* list() const { return m_list; }
    QMenu* exportMenu() const { return m_menu; }
    QPushButton* exportButton() const { return m_export; }

private:
    void show();
    QString path() const;

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    RangeButton* m_range = nullptr;
    ReportList* m_list = nullptr;
    SegmentedChoice* m_scope = nullptr;
    QPushButton* m_export = nullptr;
    QMenu* m_menu = nullptr;
    QHBoxLayout* m_row = nullptr;
    Loader* m_loader = nullptr;
    QString m_kind = QStringLiteral("employees");
    QDate m_from;
    QDate m_to;
    bool m_allBranches = true;
};

}  // namespace tavimo
