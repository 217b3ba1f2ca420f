/*
 * Builds the list of route families, the one place here where the concrete classes are named and
 * constructed. The caller owns the families through the returned pointers and works with them
 * through the RouteFamily interface. The order of the list matters, since schemas are created and
 * hooks run in that order.
 */
#include "route_family.h"

#include "routes/staff/attendance_routes.h"
#include "routes/auth/auth_routes.h"
#include "routes/billing/billing_routes.h"
#include "routes/business/business_routes.h"
#include "routes/cash/cash_routes.h"
#include "routes/catalogue/catalogue_routes.h"
#include "routes/bookings/booking_routes.h"
#include "routes/customers/customer_routes.h"
#include "routes/expenses/expense_routes.h"
#include "routes/queue/front_desk_routes.h"
#include "routes/customers/loyalty_routes.h"
#include "routes/marketing/messaging_routes.h"
#include "routes/marketing/offer_routes.h"
#include "routes/payments/payment_routes.h"
#include "routes/staff/payroll_routes.h"
#include "routes/staff/staff_routes.h"
#include "routes/staff/team_routes.h"
#include "routes/queue/queue_forecast.h"
#include "routes/queue/queue_routes.h"
#include "routes/reports/reports_routes.h"
#include "routes/settings/settings_routes.h"

namespace tavimo::devserver {

std::vector<std::unique_ptr<RouteFamily>> makeRouteFamilies(ServerContext& server) {
    std::vector<std::unique_ptr<RouteFamily>> families;
    // The walk-in and the queue share one forecast, kept between writes.
    auto forecasts = std::make_shared<queue::Forecasts>(server);
    // A family whose schema or hooks build on what another family's have made must stand below
    // that family in this list; moving an entry also moves its part in the creation of every
    // salon.
    families.push_back(std::make_unique<AuthRoutes>(server));
    families.push_back(std::make_unique<BusinessRoutes>(server));
    families.push_back(std::make_unique<CatalogueRoutes>(server));
    families.push_back(std::make_unique<StaffRoutes>(server));
    families.push_back(std::make_unique<TeamRoutes>(server));
    families.push_back(std::make_unique<SettingsRoutes>(server));
    families.push_back(std::make_unique<FrontDeskRoutes>(server, forecasts));
    families.push_back(std::make_unique<CustomerRoutes>(server));
    families.push_back(std::make_unique<BookingRoutes>(server));
    // Gets the same forecasts object as FrontDeskRoutes above. A second Forecasts made here would
    // keep its own state, apart from the one the walk-in uses.
    families.push_back(std::make_unique<QueueRoutes>(forecasts));
    families.push_back(std::make_unique<LoyaltyRoutes>(server));
    families.push_back(std::make_unique<BillingRoutes>(server));
    families.push_back(std::make_unique<CashRoutes>(server));
    families.push_back(std::make_unique<PaymentRoutes>(server));
    families.push_back(std::make_unique<OfferRoutes>(server));
    families.push_back(std::make_unique<MessagingRoutes>(server));
    families.push_back(std::make_unique<ExpenseRoutes>(server));
    families.push_back(std::make_unique<AttendanceRoutes>(server));
    families.push_back(std::make_unique<PayrollRoutes>(server));
    families.push_back(std::make_unique<ReportRoutes>(server));
    return families;
}

} // namespace tavimo::devserver
