/*
 * Holds the table the navigation is made from and filters it by what the user may do. A row is
 * plain data plus a factory, so no page exists until a row's build function is called with a
 * parent. visibleDestinations() copies out the rows that pass visibleFor(), and shortcutHint() is
 * meant for positions in that filtered list, not in the full table.
 */
#include "manager/shell/shell_destinations.h"

#include "manager/app_state.h"
#include "manager/staff/attendance_screen.h"
#include "manager/front_desk/billing/billing_screen.h"
#include "manager/front_desk/bookings/bookings_screen.h"
#include "manager/front_desk/cash/cash_screen.h"
#include "manager/customers/customers_screen.h"
#include "manager/reports/dashboard_screen.h"
#include "manager/staff/expenses_screen.h"
#include "manager/marketing/messages_screen.h"
#include "manager/marketing/offers_screen.h"
#include "manager/staff/payroll_screen.h"
#include "manager/catalogue/products_screen.h"
#include "manager/front_desk/queue/queue_screen.h"
#include "manager/reports/reports_screen.h"
#include "manager/marketing/reviews_screen.h"
#include "manager/catalogue/services_screen.h"
#include "manager/settings/settings_screen.h"
#include "manager/staff/staff_screen.h"
#include "manager/staff/team_screen.h"

namespace tavimo {
namespace {

// Gives a factory for one page type. The new page belongs to the parent it is given, by Qt's
// ownership; the factory keeps no pointer, so a second call makes a second page.
template <typename Page> std::function<QWidget*(QWidget*)> page() {
    return [](QWidget* parent) -> QWidget* { return new Page(parent); };
}

// The braces fill the struct in its member order, where extraTest stands before build, although
// the parameters come the other way round so that extraTest can be left out. The one icon name
// serves both the normal and the selected state.
ShellDestination dest(const char* group, const char* label, const char* icon, std::optional<QString> permission,
                      std::function<QWidget*(QWidget*)> build,
                      std::function<bool(const ManagerState&)> extraTest = {}) {
    return ShellDestination{QLatin1String(group), QLatin1String(label),  QLatin1String(icon), QLatin1String(icon),
                            std::move(permission), std::move(extraTest), std::move(build)};
}

QString perm(const char* name) { return QLatin1String(name); }

}  // namespace

// Both conditions must hold, and a missing one counts as met. The extra test is not run when the
// permission is refused.
bool ShellDestination::visibleFor(const ManagerState& state) const {
    if (permission && !state.can(*permission))
        return false;
    return !extraTest || extraTest(state);
}

const QList<ShellDestination>& shellDestinations() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Settings is the one row without a permission: it shows when the user has at least one
    // settings tab.
    static const QList<ShellDestination> list = {
        dest("Today", "Dashboard", "dashboard", perm("reports.view"), page<DashboardScreen>()),
        dest("Today", "Live queue", "groups", perm("bookings.view"), page<QueueScreen>()),
        dest("Today", "Bookings", "calendar_month", perm("bookings.view"), page<BookingsScreen>()),
        dest("Money", "Billing", "receipt_long", perm("billing.create"), page<BillingScreen>()),
        dest("Money", "Cash register", "point_of_sale", perm("cash.manage"), page<CashScreen>()),
        dest("Money", "Expenses", "account_balance_wallet", perm("expenses.manage"), page<ExpensesScreen>()),
        dest("People", "Customers", "group", perm("customers.view"), page<CustomersScreen>()),
        dest("People", "Staff", "badge", perm("employees.view"), page<StaffScreen>()),
        dest("People", "Attendance", "fingerprint", perm("employees.view"), page<AttendanceScreen>()),
        dest("People", "Payroll", "payments", perm("payroll.manage"), page<PayrollScreen>()),
        dest("People", "Reviews", "reviews", perm("customers.view"), page<ReviewsScreen>()),
        dest("People", "WhatsApp", "chat", perm("notifications.manage"), page<MessagesScreen>()),
        dest("People", "Team & roles", "admin_panel_settings", perm("members.manage"), page<TeamScreen>()),
        dest("Salon", "Services", "content_cut", perm("services.manage"), page<ServicesScreen>()),
        dest("Salon", "Products & stock", "inventory_2", perm("inventory.manage"), page<ProductsScreen>()),
        dest("Salon", "Offers", "sell", perm("offers.manage"), page<OffersScreen>()),
        dest("Salon", "Reports", "monitoring", perm("reports.view"), page<ReportsScreen>()),
        dest("Salon", "Settings", "tune", std::nullopt, page<SettingsScreen>(),
             [](const ManagerState& state) { return !SettingsScreen::tabsFor(state).isEmpty(); }),
    };
    return list;
}

// The result is a snapshot, so changed permissions need a new call. Positions close up over hidden
// rows: a user with "bookings.view" but not "reports.view" has no Dashboard, and Live queue moves
// from position 1 to position 0.
QList<ShellDestination> visibleDestinations(const ManagerState& state) {
    QList<ShellDestination> out;
    for (const ShellDestination& d : shellDestinations())
        if (d.visibleFor(state))
            out.append(d);
    return out;
}

std::optional<QString> shortcutHint(int position) {
    // Only nine digit keys serve as shortcuts, so positions 0 to 8 have a hint: 0 gives "Ctrl 1",
    // 8 gives "Ctrl 9", and 9 or a negative position gives none.
    if (position < 0 || position > 8)
        return std::nullopt;
    return QStringLiteral("Ctrl %1").arg(position + 1);
}

}  // namespace tavimo
