#pragma once
// The "Customers" page: the salon's customer book with a search (on Enter, as typed) and a segment, the
// list beside the chosen customer's detail, and "New customer". Customers belong to the business, so the
// list is the same for every branch.

#include "api/api_client.h"
#include "manager/widgets/loader.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QLineEdit;

namespace tavimo {

class ManagerState;
class PageScaffold;

class CustomersScreen : public QWidget {
    Q_OBJECT
public:
    explicit CustomersScreen(QWidget* parent = nullptr);

    // The detail column's width for a window of `windowWidth`: 26 %, from 320 to 420 px.
    static int detailWidth(int windowWidth);
    // The list's query for a term and a segment (empty values are left out).
    static Query listQuery(const QString& term, const QString& segment);

    QString term() const { return m_term; }
    QString segment() const { return m_segment; }
    std::optional<qint64> selected() const { return m_selected; }
    Loader* list() const { return m_list; }
    Loader* detail() const { return m_detail; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void showDetail();
    QWidget* buildDetail(QWidget* parent, const QJsonObject& reply, Loader::Reload reload);
    void setSegment(const QString& segment);
    QCoro::Task<void> newCustomer();
    QString listKey() const;

    QPointer<ManagerState> m_state;
    PageScaffold* m_page = nullptr;
    QLineEdit* m_search = nullptr;
    class TavimoSelectBox* m_segmentBox = nullptr;
    Loader* m_list = nullptr;
    QWidget* m_column = nullptr;
    Loader* m_detail = nullptr;
    QWidget* m_none = nullptr;
    QString m_term;
    QString m_segment;
    std::optional<qint64> m_selected;
    int m_reload = 0;
    bool m_opening = true;  // until the list's first load has started
};

}  // namespace tavimo
