#pragma once
// Purchases of stock for the selected branch: the Purchases tab (each purchase opens to its lines), and the
// purchase dialog that records one (adding its quantities to stock, optionally as an expense) or corrects
// one, with its product chooser.

#include "manager/widgets/loader.h"

#include "api/json_body.h"
#include "api/request_key.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <exception>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTreeView;
class QVBoxLayout;
class QCheckBox;

namespace tavimo {

class FormDropDown;
class FormField;
class ManagerState;
class SegmentedChoice;

class PurchasesTab : public QWidget {
    Q_OBJECT
public:
    PurchasesTab(ManagerState& state, QVariant identity, QWidget* parent = nullptr);
    Loader* loader() const { return m_loader; }
    QTreeView* tree() const;

    static QString title(const QJsonObject& purchase);
    static QString subtitle(const QJsonObject& purchase);

private:
    QWidget* build(QWidget* parent, const QJsonObject& reply, Loader::Reload reload);

    ManagerState* m_state;
    Loader* m_loader;
};

class PurchaseDialog : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QJsonObject product;
        QString qty;
        QString cost;
    };

    PurchaseDialog(ManagerState& state, std::optional<QJsonObject> purchase, QWidget* parent = nullptr);
    static QCoro::Task<bool> open(QWidget* context, ManagerState& state, std::optional<QJsonObject> purchase);

    void addLine(const QJsonObject& product);
    const QList<Line>& lines() const { return m_lines; }
    void setLine(int index, const QString& qty, const QString& cost);
    void setMethod(const QString& method);
    void setExpense(bool on);
    // In hundredths of the business currency; shown only (the service works out the stored one).
    qint64 total() const;
    JsonBody body() const;
    QPushButton* saveButton() const { return m_save; }
    QLabel* totalLabel() const { return m_total; }
    // The key of the last create, so a test can see one per press.
    QString lastKey() const { return m_lastKey; }

signals:
    void saveEnded();

private:
    void rebuildLines();
    // A refused save: the service's texts under the supplier and reference, a line's texts by its product.
    void showRefusal(std::exception_ptr failure);
    void refresh();
    QCoro::Task<void> loadSuppliers();
    QCoro::Task<void> addProduct();
    QCoro::Task<void> save();

    ManagerState* m_state;
    std::optional<QJsonObject> m_pu;
    bool m_expense;
    QString m_method = QStringLiteral("cash");
    bool m_busy = false;
    QList<Line> m_lines;
    QString m_lastKey;
    std::shared_ptr<RequestKey> m_key = std::make_shared<RequestKey>();  // kept after a save that got no definite answer
    FormDropDown* m_supplier;
    FormField* m_ref;
    QWidget* m_linesBox;
    QVBoxLayout* m_linesColumn;
    QCheckBox* m_expenseSwitch = nullptr;
    SegmentedChoice* m_methods = nullptr;
    QLabel* m_total;
    QPushButton* m_save;
};

}  // namespace tavimo
