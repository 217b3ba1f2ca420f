#pragma once
// The "Services" page: the salon's menu in one list, packages first, then the services under their
// categories, each with its duration, flags, staff count and price. Its two dialogs add and change them.

#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class QPushButton;

namespace tavimo {

class Loader;
class ManagerState;
class PageScaffold;

class ServicesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ServicesScreen(QWidget* parent = nullptr);

    int reloads() const { return m_reload; }
    Loader* loader() const { return m_loader; }
    QPushButton* newPackageButton() const { return m_newPackage; }
    PageScaffold* scaffold() const { return m_page; }

    // The four lists, started together; one failure (or a malformed amount) fails them all.
    static QCoro::Task<QJsonObject> fetch(ManagerState& state);

    QCoro::Task<void> edit(std::optional<QJsonObject> service);
    QCoro::Task<void> editPackage(std::optional<QJsonObject> package);

private:
    QWidget* build(QWidget* parent, const QJsonObject& data);
    void refresh();

    ManagerState* m_state;
    int m_reload = 0;  // raised after every save, which reloads the page in place
    PageScaffold* m_page;
    QPushButton* m_newPackage;
    QPushButton* m_addService;
    QPointer<Loader> m_loader;
    QJsonObject m_data;
};

}  // namespace tavimo
