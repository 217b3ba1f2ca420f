// The demo salon's customer book beyond its eight named customers: generated from a fixed seed, so every
// run of the demo holds the same people. Their visits and dues come from the bookings and bills seeded
// after this.

#include "customer_routes.h"

#include "devserver/json_body.h"
#include "devserver/seed.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdint>
#include <random>
#include <string>

namespace tavimo::devserver {

namespace {

constexpr std::array kFirst = {"Aarav",  "Aditi",  "Akash",   "Amala",   "Anil",    "Anjali", "Arjun",  "Bhavna",
                               "Chetan", "Deepa",  "Dev",     "Divya",   "Farhan",  "Gauri",  "Harish", "Isha",
                               "Jaya",   "Karan",  "Kavitha", "Lakshmi", "Manoj",   "Meera",  "Mohan",  "Nandini",
                               "Naveen", "Nisha",  "Pallavi", "Pranav",  "Priyanka", "Rahul", "Ramya",  "Ravi",
                               "Rekha",  "Rohit",  "Sahana",  "Sandeep", "Shreya",  "Suresh", "Tanvi",  "Varun",
                               "Vidya",  "Yash",   "Zoya",    "Irfan",   "Sneha",   "Tarun",  "Uma",    "Vivek"};
constexpr std::array kLast = {"Acharya", "Bhat",   "Chopra", "Das",    "Desai",  "Gowda",  "Hegde",  "Iyer",
                              "Jain",    "Kamath", "Khan",   "Kulkarni", "Menon", "Mishra", "Nair",  "Naidu",
                              "Pillai",  "Rao",    "Reddy",  "Sharma", "Shetty", "Singh",  "Varma",  "Yadav"};
constexpr std::array kTags = {"bridal", "regular", "colour", "student", "corporate", "spa"};

} // namespace

void CustomerRoutes::seedDemo(Db& db, DemoSeed& seed) {
    seed.bookCustomerIds = seed.customerIds;
    const int wanted = std::max(m_server.options.demoCustomers, static_cast<int>(seed.customerIds.size()));
    std::mt19937 random(20261216); // fixed: the same book every run
    const auto chance = [&random](int percent) { return static_cast<int>(random() % 100) < percent; };
    const std::int64_t now = m_server.now();
    constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;
    int optedOut = 0;
    for (int i = static_cast<int>(seed.customerIds.size()); i < wanted; ++i) {
        const std::string first = kFirst[random() % kFirst.size()];
        const std::string last = kLast[random() % kLast.size()];
        const std::string name = first + " " + last;
        // Ten digits starting 6 to 9, unique by construction (the index is in the last digits).
        const std::string phone = std::to_string(6 + random() % 4) + std::to_string(100000000 + 7919LL * i % 899999999);
        std::optional<std::string> email;
        if (chance(40))
            email = lower(first) + "." + lower(last) + std::to_string(i) + "@example.com";
        const bool vip = chance(5);
        const bool consent = chance(70);
        // About one in ten joined this month; the rest over the last year and a half.
        const std::int64_t joined = now - (chance(10) ? static_cast<std::int64_t>(random() % 30)
                                                      : 30 + static_cast<std::int64_t>(random() % 520)) * kDayMs;
        std::optional<std::string> tags;
        if (chance(35))
            tags = kTags[random() % kTags.size()];
        char birthday[16];
        std::snprintf(birthday, sizeof birthday, "%04u-%02u-%02u", 1960 + static_cast<unsigned>(random() % 45),
                      1 + static_cast<unsigned>(random() % 12), 1 + static_cast<unsigned>(random() % 28));
        db.run("INSERT INTO customers (business_id, ref, name, phone, email, is_vip, marketing_opt_in, tags, birthday, "
               "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
               seed.salonId, "TAV-" + std::to_string(1001 + i), name, phone, email, vip, consent, tags,
               std::string(birthday), joined);
        const std::int64_t id = db.lastInsertId();
        // Six have opted out of WhatsApp, the first by replying STOP.
        if (optedOut < 6 && i % 47 == 3) {
            db.run("UPDATE customers SET whatsapp_opt_out = 1, whatsapp_opt_out_source = ? WHERE id = ?",
                   optedOut == 0 ? "stop" : "user", id);
            ++optedOut;
        }
        seed.bookCustomerIds.push_back(id);
    }
}

} // namespace tavimo::devserver
