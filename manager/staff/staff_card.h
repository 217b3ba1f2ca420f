#pragma once
// One employee on the Staff page: avatar, name and designation, the work status now, the services they do,
// and a footer with their week and commission. Pressed, it asks to edit the employee (when the user may);
// its menu button asks to check them in or out.

#include <QFrame>
#include <QHash>
#include <QJsonObject>
#include <QString>

class QMenu;
class QToolButton;

namespace tavimo {

class StaffCard : public QFrame {
    Q_OBJECT
public:
    struct Options {
        bool editable = false;    // "employees.manage": the whole card opens the employee dialog
        bool attendance = false;  // "attendance.manage": the three-dot menu with check in or out
    };

    StaffCard(const QJsonObject& employee, const QHash<qint64, QString>& serviceNames, Options options,
              QWidget* parent = nullptr);

    const QJsonObject& employee() const { return m_employee; }
    QToolButton* menuButton() const { return m_menu; }
    // The attendance menu ("Check in now" or "Check out now"), made on first use; none without attendance.
    QMenu* menu();

    // The second line under the name: the designation ("Stylist" when there is none) and " · Staff mode".
    static QString secondLine(const QJsonObject& employee);
    // "Works opening hours" or "N shifts a week", the commission and " · home visits".
    static QString footer(const QJsonObject& employee);
    // True for "Check in now" (the employee is off shift), false for "Check out now".
    static bool offersCheckIn(const QJsonObject& employee);

    static constexpr int width = 340;

signals:
    void editRequested(const QJsonObject& employee);
    // `in`: check in, else check out.
    void clockRequested(const QJsonObject& employee, bool in);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QJsonObject m_employee;
    Options m_options;
    QToolButton* m_menu = nullptr;
    QMenu* m_popup = nullptr;
    bool m_hover = false;
};

}  // namespace tavimo
