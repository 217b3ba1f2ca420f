/*
 * Looks up a payment code in one fixed table for its label and icon, with a separate fallback for
 * each when the code is not there.
 */
#include "manager/front_desk/billing/payment_methods.h"

#include "format/format.h"

namespace tavimo::payment_method {

namespace {

struct Method {
    const char* code;
    const char* label;
    const char* icon;
};

constexpr Method kMethods[] = {{"cash", "Cash", "payments"},
                               {"upi", "UPI", "qr_code_2"},
                               {"card", "Card", "credit_card"},
                               {"bank_transfer", "Bank transfer", "account_balance"},
                               {"online", "Online", "language"}};

// The whole code must match, case included: "upi" is found, "UPI" is not. Callers must handle
// null.
const Method* find(const QString& code) {
    for (const Method& m : kMethods)
        if (code == QLatin1String(m.code))
            return &m;
    return nullptr;
}

}  // namespace

QString label(const QString& code) {
    const Method* m = find(code);
    return m ? QString::fromLatin1(m->label) : Fmt::label(code);
}

QString icon(const QString& kind) {
    const Method* m = find(kind);
    // An unknown kind gets the same icon as a card.
    return QString::fromLatin1(m ? m->icon : "credit_card");
}

}  // namespace tavimo::payment_method
