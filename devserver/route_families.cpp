#include "route_family.h"

#include "routes/attendance_routes.h"
#include "routes/auth_routes.h"
#include "routes/billing_routes.h"
#include "routes/business_routes.h"
#include "routes/cash_routes.h"
#include "routes/catalogue_routes.h"
#include "routes/booking_routes.h"
#include "routes/customer_routes.h"
#include "routes/expense_routes.h"
#include "routes/front_desk_routes.h"
#include "routes/loyalty_routes.h"
#include "routes/messaging_routes.h"
#include "routes/offer_routes.h"
#include "routes/payment_routes.h"
#include "routes/payroll_routes.h"
#include "routes/staff_routes.h"
#include "routes/team_routes.h"
#include "routes/queue_forecast.h"
#include "routes/queue_routes.h"
#include "routes/reports_routes.h"
#include "routes/settings_routes.h"

namespace tavimo::devserver {

std::vector<std::unique_ptr<RouteFamily>> makeRouteFamilies(ServerContext& server) {
    std::vector<std::unique_ptr<RouteFamily>> families;
    // The walk-in and the queue share one forecast, kept between writes.
    auto forecasts = std::make_shared<queue::Forecasts>(server);
    families.push_back(std::make_unique<AuthRoutes>(server));
    families.push_back(std::make_unique<BusinessRoutes>(server));
    families.push_back(std::make_unique<CatalogueRoutes>(server));
    families.push_back(std::make_unique<StaffRoutes>(server));
    families.push_back(std::make_unique<TeamRoutes>(server));
    families.push_back(std::make_unique<SettingsRoutes>(server));
    families.push_back(std::make_unique<FrontDeskRoutes>(server, forecasts));
    families.push_back(std::make_unique<CustomerRoutes>(server));
    families.push_back(std::make_unique<BookingRoutes>(server));
    families.push_back(std::make_unique<QueueRoutes>(server, forecasts));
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
