/*
 * Fills a database with a demo salon and returns the ids, e-mails and codes needed to use it in a
 * DemoSeed. Users come first, because a business needs its owner, and createBusiness then supplies
 * the branch, system roles and categories that later steps look up. Memberships must precede the
 * notices, whose read marks are copied from them. Two further salons and a support code follow,
 * and the route families add their own rows last, when all the ids are known.
 */
#include "seed.h"

#include "routes/business/business_routes.h"
#include "crypto.h"
#include "route_family.h"
#include "salon_setup.h"

namespace tavimo::devserver {
namespace {

// Verified concerns the e-mail only; phone_verified keeps its default of 0 even when a phone is
// given.
std::int64_t addUser(Db& db, const ServerContext& server, const std::string& name, const std::string& email,
                     const std::optional<std::string>& username, const std::string& passwordHash,
                     bool verified, bool mustChange, const std::optional<std::string>& phone = std::nullopt) {
    // The account is dated 90 days back. The LL matters: 90 days are 7,776,000,000 milliseconds,
    // more than a 32-bit int can hold.
    db.run("INSERT INTO users (name, username, email, email_verified, phone, password_hash, "
           "must_change_password, "
           "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
           name, username, email, verified, phone, passwordHash, mustChange,
           server.now() - 90LL * 24 * 3600 * 1000);
    return db.lastInsertId();
}

// A custom role of the salon with these permissions.
std::int64_t addRole(Db& db, const ServerContext& server, std::int64_t businessId, const char* code,
                     const char* name, std::initializer_list<const char*> permissions) {
    // system = 0 sets these roles apart from the ones createBusiness adds. The code must differ
    // from theirs, as codes are unique within a business.
    db.run("INSERT INTO roles (business_id, code, name, system, created_at) VALUES (?, ?, ?, 0, ?)", businessId,
           code, name, server.now());
    // Read before the permissions are inserted, as those inserts would change the last id.
    const std::int64_t id = db.lastInsertId();
    for (const char* permission : permissions)
        db.run("INSERT INTO role_permissions (role_id, permission) VALUES (?, ?)", id, permission);
    return id;
}

// Gives 0, which is no category's id, when the name is unknown, so the names in the service list
// must match the ones createBusiness inserts.
std::int64_t categoryId(Db& db, std::int64_t businessId, const char* name) {
    return db.integer("SELECT id FROM categories WHERE business_id = ? AND name = ?", businessId, name)
        .value_or(0);
}

} // namespace

// Expects the tables to exist and none of these users to be there yet: a second run on the same
// database would break the UNIQUE rule on e-mails and usernames at the first insert.
DemoSeed seedDemo(Db& db, const ServerContext& server, const std::string& password) {
    DemoSeed seed;
    seed.password = password;
    // All nine users share the password, but each gets a hash call of its own, so the configured
    // iteration count is paid nine times during seeding.
    auto hash = [&] { return crypto::hashPassword(password, server.options.passwordIterations); };

    seed.ownerName = "Priya Sharma";
    seed.ownerEmail = "priya@glowgrace.example";
    seed.ownerUsername = "priya";
    // The two flags at the end of these calls are verified and mustChange, in that order. The
    // owner is the one user given a phone.
    seed.ownerUserId = addUser(db, server, seed.ownerName, seed.ownerEmail, seed.ownerUsername, hash(), true,
                               false, "+91 98450 12345");
    seed.managerEmail = "arun@glowgrace.example";
    seed.managerUserId =
        addUser(db, server, "Arun Menon", seed.managerEmail, std::string("arun"), hash(), true, false);
    seed.receptionistEmail = "kiran@glowgrace.example";
    seed.receptionistUserId =
        addUser(db, server, "Kiran Das", seed.receptionistEmail, std::string("kiran"), hash(), true, false);
    seed.frontDeskLeadEmail = "farah@glowgrace.example";
    // From here on the users have no username and sign in by e-mail alone; the missing names are
    // stored as NULL and do not collide.
    seed.frontDeskLeadUserId =
        addUser(db, server, "Farah Siddiqui", seed.frontDeskLeadEmail, std::nullopt, hash(), true, false);
    seed.accountantEmail = "gopal@glowgrace.example";
    seed.accountantUserId =
        addUser(db, server, "Gopal Krishnan", seed.accountantEmail, std::nullopt, hash(), true, false);
    seed.temporaryEmail = "meera@glowgrace.example";
    // The second true sets must_change_password, which makes this the account with a temporary
    // password.
    seed.temporaryUserId =
        addUser(db, server, "Meera Iyer", seed.temporaryEmail, std::nullopt, hash(), true, true);
    seed.staffEmail = "neha@glowgrace.example";
    seed.staffUserId = addUser(db, server, "Neha Kapoor", seed.staffEmail, std::nullopt, hash(), true, false);
    // The user row is an ordinary one; what gets disabled is the membership, further down.
    seed.disabledEmail = "suresh@glowgrace.example";
    seed.disabledUserId =
        addUser(db, server, "Suresh Babu", seed.disabledEmail, std::nullopt, hash(), true, false);
    // This account has an unverified e-mail and stays outside the salon: it gets no membership and
    // no managing business.
    seed.unverifiedEmail = "rohan.gupta@example.com";
    seed.unverifiedUserId =
        addUser(db, server, "Rohan Gupta", seed.unverifiedEmail, std::nullopt, hash(), false, false);

    // The demo salon, active, with two branches in Bengaluru.
    BusinessDraft salon;
    salon.name = seed.salonName = "Glow & Grace Salon";
    salon.phone = "+91 80 4123 5678";
    salon.status = "active";
    // The values follow the field order of BranchDraft: name, address, area, city, postcode,
    // state, phone, latitude, longitude, home service. The first five are all plain strings, so
    // swapping two of them would still compile.
    salon.branch = {"Indiranagar",
                    "42, 100 Feet Road",
                    "Indiranagar",
                    "Bengaluru",
                    "560038",
                    std::string("Karnataka"),
                    std::string("+91 80 4123 5678"),
                    12.9719,
                    77.6412,
                    true};
    // The custom roles, members and services below depend on this call, which creates the system
    // roles "manager", "receptionist" and "stylist" among them and the five categories.
    seed.salonId = createBusiness(db, server, seed.ownerUserId, salon);
    db.run("UPDATE businesses SET email = 'hello@glowgrace.example', legal_name = 'Glow & Grace Beauty Pvt "
           "Ltd', "
           "tax_id = '29AAKCG1234F1Z5', brand_color = '#8E3B6F', "
           "description = 'Hair, skin and nail care in Indiranagar and Koramangala.' WHERE id = ?",
           seed.salonId);
    // createBusiness returns only the business id, so its branch is read back here. It has
    // position 0; the branch added next gets 1.
    const std::int64_t indiranagar =
        db.integer("SELECT id FROM branches WHERE business_id = ? ORDER BY position LIMIT 1", seed.salonId)
            .value_or(0);
    const std::int64_t koramangala =
        addBranch(db, server, seed.salonId,
                  {"Koramangala", "17, 80 Feet Road, 4th Block", "Koramangala", "Bengaluru", "560034",
                   std::string("Karnataka"), std::string("+91 80 4123 5699"), 12.9352, 77.6245, false});
    // The order is fixed, first branch and then second, so code reading the seed can pick a branch
    // by index.
    seed.branchIds = {indiranagar, koramangala};

    // The team: roles and branches as demo-salon.md lists them.
    addRole(db, server, seed.salonId, "front_desk_lead", "Front desk lead",
            {"bookings.view", "customers.view", "queue.manage", "reports.view"});
    addRole(db, server, seed.salonId, "branch_accountant", "Branch accountant",
            {"billing.create", "cash.manage", "expenses.manage", "reports.financial", "reports.view"});
    addRole(db, server, seed.salonId, "senior_stylist", "Senior stylist",
            {"bookings.view", "customers.view", "staff.self"});
    // One-element lists limit a member to that branch; addMember then stores all_branches = 0 and
    // one branch row.
    const std::vector<std::int64_t> first{indiranagar}, second{koramangala};
    // Without a list the manager gets all branches, including ones added later.
    addMember(db, server, seed.salonId, seed.managerUserId, "manager");
    addMember(db, server, seed.salonId, seed.receptionistUserId, "receptionist", first);
    addMember(db, server, seed.salonId, seed.frontDeskLeadUserId, "front_desk_lead", first);
    addMember(db, server, seed.salonId, seed.accountantUserId, "branch_accountant", second);
    addMember(db, server, seed.salonId, seed.temporaryUserId, "stylist", first);
    addMember(db, server, seed.salonId, seed.staffUserId, "stylist", first);
    const std::int64_t disabled =
        addMember(db, server, seed.salonId, seed.disabledUserId, "receptionist", second);
    // addMember has no status argument and the column defaults to 'active', so disabling takes a
    // second statement.
    db.run("UPDATE memberships SET status = 'disabled' WHERE id = ?", disabled);
    // The salon made its team's sign-ins, so it may give them new temporary passwords.
    for (std::int64_t userId : {seed.managerUserId, seed.receptionistUserId, seed.frontDeskLeadUserId,
                                seed.accountantUserId, seed.temporaryUserId, seed.staffUserId, seed.disabledUserId})
        db.run("UPDATE users SET managed_by_business_id = ? WHERE id = ?", seed.salonId, userId);

    // Prices are whole minor units, so 80000 is 800.00 rupees. An offer of none is stored as NULL;
    // the one offer in the list lowers 3500.00 to 2999.00.
    struct ServiceRow {
        const char* category;
        const char* name;
        std::int64_t priceMinor;
        std::optional<std::int64_t> offerMinor;
        int minutes;
    };
    const ServiceRow services[] = {
        {"Hair", "Haircut (women)", 80000, std::nullopt, 45},
        {"Hair", "Haircut (men)", 35000, std::nullopt, 30},
        {"Hair", "Beard trim", 20000, std::nullopt, 15},
        {"Hair", "Global hair colour", 350000, 299900, 120},
        {"Hair", "Blow-dry", 60000, std::nullopt, 30},
        {"Skin", "Classic facial", 150000, std::nullopt, 60},
        {"Skin", "Threading (eyebrows)", 8000, std::nullopt, 10},
        {"Nails", "Manicure", 70000, std::nullopt, 40},
        {"Nails", "Pedicure", 90000, std::nullopt, 50},
        {"Makeup", "Party makeup", 450000, std::nullopt, 90},
        {"Spa", "Head massage", 50000, std::nullopt, 30},
    };
    int position = 0;
    for (const ServiceRow& row : services) {
        // The position runs on across categories instead of restarting: Hair takes 0 to 4, Skin 5
        // and 6, and the last service has 10. No tax rate is named, so tax_rate_id stays NULL.
        db.run("INSERT INTO services (business_id, category_id, name, price_minor, discounted_price_minor, "
               "duration_minutes, position, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               seed.salonId, categoryId(db, seed.salonId, row.category), row.name, row.priceMinor,
               row.offerMinor, row.minutes, position++, server.now());
        const std::int64_t serviceId = db.lastInsertId();
        // The ids keep the order of the list above, so reordering it changes which service an
        // index means.
        seed.serviceIds.push_back(serviceId);
    }

    // A null email means the customer has none; it also decides the marketing opt-in, which is on
    // only for those with an e-mail.
    struct CustomerRow {
        const char* name;
        const char* phone;
        const char* email;
        bool vip;
    };
    const CustomerRow customers[] = {
        {"Ananya Reddy", "9880012345", "ananya.reddy@example.com", true},
        {"Rahul Verma", "9880023456", nullptr, false},
        {"Divya Menon", "9880034567", "divya.menon@example.com", false},
        {"Arjun Patel", "9880045678", nullptr, false},
        {"Kavya Srinivas", "9880056789", "kavya.s@example.com", true},
        {"Imran Sheikh", "9880067890", nullptr, false},
        {"Pooja Bhat", "9880078901", "pooja.bhat@example.com", false},
        {"Siddharth Joshi", "9880089012", nullptr, false},
    };
    // The eight customers get TAV-1001 to TAV-1008; a reference may occur only once per business.
    int ref = 1001;
    for (const CustomerRow& row : customers) {
        // The e-mail is wrapped only after the null check, because building a std::string from a
        // null pointer is undefined.
        db.run("INSERT INTO customers (business_id, ref, name, phone, email, is_vip, marketing_opt_in, "
               "created_at) "
               "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
               seed.salonId, "TAV-" + std::to_string(ref++), row.name, row.phone,
               row.email ? std::optional<std::string>(row.email) : std::nullopt, row.vip,
               row.email != nullptr, server.now());
        seed.customerIds.push_back(db.lastInsertId());
    }

    // Notices, newest last here (the list shows them newest first); two unread, the older two read by the
    // whole team. Each of its branch: the online payment too, as it names a customer and an amount.
    const std::int64_t now = server.now();
    // minutesAgo is 64 bits wide so that the product in milliseconds is too: 4320 minutes make
    // 259,200,000, but in a 32-bit int anything older than about 24 days would overflow.
    struct NoticeRow {
        const char* event;
        const char* title;
        const char* body;
        std::int64_t minutesAgo;
        bool read;
        std::optional<std::int64_t> branchId;
    };
    const NoticeRow notices[] = {
        {"review.new", "New review", "Ananya Reddy rated Neha Kapoor 5 stars.", 3 * 24 * 60, true, indiranagar},
        {"payment.online", "Online payment received", "Kavya Srinivas paid 2999.00 online for a booking.",
         26 * 60, true, indiranagar},
        {"booking.online", "New online booking",
         "Divya Menon booked a Classic facial for tomorrow at 11:00 AM.", 95, false, koramangala},
        {"stock.low", "Running low: Argan shampoo 1 L", "Only 2 left at Indiranagar (minimum 3).", 20, false,
         indiranagar},
    };
    for (const NoticeRow& row : notices) {
        db.run("INSERT INTO notices (business_id, branch_id, event, title, body, at) VALUES (?, ?, ?, ?, ?, ?)",
               seed.salonId, row.branchId, row.event, row.title, row.body, now - row.minutesAgo * 60 * 1000);
        // Inserts one read mark for each membership of the salon, the owner's and the disabled one
        // included, as the status is not looked at. lastInsertId is evaluated before the statement
        // runs, so it is still the notice's id.
        if (row.read)
            db.run("INSERT INTO notice_reads (notice_id, user_id, at) SELECT ?, user_id, ? FROM memberships "
                   "WHERE business_id = ?",
                   db.lastInsertId(), now, seed.salonId);
    }

    // Two more salons of the owner, so the shell's approval and suspension banners can be seen.
    BusinessDraft pending;
    pending.name = "Glow & Grace Studio";
    pending.status = "pending";
    // Phone, latitude and longitude are none here, in the same field order as the first salon's
    // branch.
    pending.branch = {"HSR Layout", "9, 27th Main, Sector 1",
                      "HSR Layout", "Bengaluru",
                      "560102",     std::string("Karnataka"),
                      std::nullopt, std::nullopt,
                      std::nullopt, false};
    // The same owner can hold several salons because memberships are unique per business and user.
    // This call also runs the families' onBusinessCreated again for the new salon.
    seed.pendingSalonId = createBusiness(db, server, seed.ownerUserId, pending);
    BusinessDraft suspended;
    suspended.name = "Glow & Grace Express";
    suspended.status = "suspended";
    suspended.branch = {
        "Whitefield", "3, ITPL Main Road", "Whitefield", "Bengaluru", "560066", std::string("Karnataka"),
        std::nullopt, std::nullopt,        std::nullopt, false};
    seed.suspendedSalonId = createBusiness(db, server, seed.ownerUserId, suspended);
    // Old enough not to count as a repeated creation.
    db.run("UPDATE businesses SET created_at = ? WHERE id IN (?, ?, ?)", now - 90LL * 24 * 3600 * 1000,
           seed.salonId, seed.pendingSalonId, seed.suspendedSalonId);

    const char* letters = "ABCDEFGHJKLMNPQRSTUVWXYZ";
    seed.supportCode = crypto::randomText(letters, 5) + "-" + crypto::randomText(letters, 5);
    // The table gets only the keyed hash, so the readable code exists just in the returned seed.
    // Checking it later takes the same codeSecret and the code with its dash. It expires after
    // seven days, 604,800,000 milliseconds.
    db.run("INSERT INTO support_codes (code_hash, business_id, expires_at) VALUES (?, ?, ?)",
           crypto::hmacSha256Hex(server.codeSecret, seed.supportCode), seed.salonId, now + 7LL * 24 * 3600 * 1000);

    // Runs last so that every family finds the salons, team, services and customers in the
    // database and their ids in the seed.
    for (RouteFamily* family : server.families)
        family->seedDemo(db, seed);
    return seed;
}

} // namespace tavimo::devserver
