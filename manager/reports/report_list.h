#pragma once
// The fixed list of reports and the column of them the reports page shows on its left: an icon and the
// title per row, the chosen one highlighted. Those that show money only to those who may see it.

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>

namespace tavimo {

struct ReportInfo {
    QString kind;
    QString title;
    QString icon;
    bool financial;
};

// Every report, in the list's order.
const QList<ReportInfo>& allReports();
// The reports a user may open: the financial ones only with `financial`.
QList<ReportInfo> visibleReports(bool financial);
// The title of `kind` ("" for an unknown kind).
QString reportTitleOf(const QString& kind);

class ReportListRow : public QAbstractButton {
public:
    ReportListRow(const ReportInfo& report, QWidget* parent = nullptr);
    const ReportInfo& report() const { return m_report; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    ReportInfo m_report;
    bool m_hover = false;
};

class ReportList : public QWidget {
    Q_OBJECT
public:
    ReportList(const QList<ReportInfo>& reports, const QString& chosen, QWidget* parent = nullptr);
    void setChosen(const QString& kind);
    QString chosen() const { return m_chosen; }
    QStringList kinds() const;

    static constexpr int width = 250;

signals:
    void chosenChanged(const QString& kind);

private:
    QList<ReportListRow*> m_rows;
    QString m_chosen;
};

}  // namespace tavimo
