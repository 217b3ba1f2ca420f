#pragma once
// The front desk's choice of one retail product of the selected branch to sell on a bill: searched live by
// name, SKU or barcode, with its stock and price. Only the newest search's answer shows.
//
//     const std::optional<QJsonObject> product = co_await pickProduct(this, state);

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;

namespace tavimo {

class ManagerState;
class RecordListModel;
class RecordStream;
class TavimoSpinner;

// The chosen product as the service sent it; none when the user cancelled or dismissed the dialog.
QCoro::Task<std::optional<QJsonObject>> pickProduct(QWidget* context, ManagerState& state);

// Any product of the branch, whatever its status or whether it is sold (what a purchase restocks): the same
// search and list, titled "Which product?", without prices.
QCoro::Task<std::optional<QJsonObject>> pickStockProduct(QWidget* context, ManagerState& state);

class ProductPicker : public QWidget {
    Q_OBJECT
public:
    // Sale: active retail products with their price. Stock: every product of the branch.
    enum class Kind { Sale, Stock };
    ProductPicker(ManagerState& state, QWidget* parent = nullptr, Kind kind = Kind::Sale);

    QLineEdit* searchField() const { return m_search; }
    QListView* results() const { return m_list; }
    RecordListModel* model() const { return m_model; }
    QString query() const { return m_query; }
    // What the result area shows now: "spinner", "list", "empty" or "error".
    QString showing() const;
    QLabel* messageLabel() const { return m_message; }

    static inline const QString noneFound = QStringLiteral("No products found. Add them in Products & stock.");
    static inline const QString noStockProducts = QStringLiteral("Add the product first (Stock \u203a New product).");

signals:
    // The newest search's answer is all in the list (or its failure shows).
    void searched();

private:
    QCoro::Task<void> search();
    void showError(const QString& text);
    // Enter in the search field: a scanner types the barcode and presses Enter, often before the answer
    // is in. The one product found is picked, now or when the answer comes.
    void enterPressed();
    void pickSingle();

    ManagerState* m_state;
    Kind m_kind;
    QString m_query;
    quint64 m_request = 0;  // raised by every search: only the newest answer is shown
    QPointer<RecordStream> m_stream;  // the newest answer being read, stopped when a newer search starts
    bool m_answered = false;      // the newest search's answer is all in
    bool m_enterPending = false;  // Enter came before that answer
    QLineEdit* m_search;
    QStackedWidget* m_area;
    TavimoSpinner* m_spinner;
    QListView* m_list;
    QLabel* m_message;
    RecordListModel* m_model;
};

}  // namespace tavimo
