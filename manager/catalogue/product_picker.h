#pragma once
// The front desk's choice of one retail product of the selected branch to sell on a bill: searched live by
// name, SKU or barcode, with its stock and price. Only the newest search's answer shows.
//
//     const std::optional<QJsonObject> product = co_await pickProduct(this, state);

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace tavimo {

class ManagerState;
class RecordListModel;
class TavimoSpinner;

// The chosen product as the service sent it; none when the user cancelled or dismissed the dialog.
QCoro::Task<std::optional<QJsonObject>> pickProduct(QWidget* context, ManagerState& state);

class ProductPicker : public QWidget {
    Q_OBJECT
public:
    ProductPicker(ManagerState& state, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return m_search; }
    QListView* results() const { return m_list; }
    RecordListModel* model() const { return m_model; }
    QString query() const { return m_query; }
    // What the result area shows now: "spinner", "list", "empty" or "error".
    QString showing() const;
    QLabel* messageLabel() const { return m_message; }

    static inline const QString noneFound = QStringLiteral("No products found. Add them in Products & stock.");

private:
    QCoro::Task<void> search();
    void showError(const QString& text);

    ManagerState* m_state;
    QString m_query;
    quint64 m_request = 0;  // raised by every search: only the newest answer is shown
    QLineEdit* m_search;
    QStackedWidget* m_area;
    TavimoSpinner* m_spinner;
    QListView* m_list;
    QLabel* m_message;
    RecordListModel* m_model;
};

}  // namespace tavimo
