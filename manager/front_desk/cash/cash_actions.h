#pragma once
// What the cash register's buttons ask for: an amount in a small prompt (opening float, count, corrections)
// and a pay-in or pay-out with its reason. Typed amounts are rupee amounts whatever the business currency,
// the fields carry "₹ ", and what goes out is the plain decimal text.
//
//     auto typed = co_await cash::askAmount(this, {.title = "Close the register", ..., .live = balance});
//     if (typed) co_await post("close", {{"countedClosing", *typed}});

#include "money/money.h"

#include <QCoro/QCoroTask>
#include <QFrame>
#include "api/json_body.h"

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

class QPushButton;

namespace tavimo::cash {

// A typed amount: every character but digits, "." and "," goes, then Money::tryParseInput in rupees; a
// negative or unreadable rest is none. "₹ 1,250.5" reads 1250.50; "500.999", "5." and ".5" read none.
std::optional<Money> parse(const QString& typed);
// An amount as a field's first text: none and "0" (or "0.00") are empty, a trailing ".00" goes.
QString plain(const std::optional<QString>& amount);
// "Balanced" when the count matches the expected cash to the hundredth, else "₹150 short" / "₹0.75 over".
QString balanceLine(const Money& counted, const Money& expected);
// |a| + |b| in the currency of a.
Money plusAbs(const Money& a, const Money& b);

struct AmountPrompt {
    QString title;
    QString label;
    QString explanation;
    QString button;
    std::optional<QString> initial = std::nullopt;  // a decimal text
    std::function<QString(const Money&)> live = {};   // the line under the field
};
// The amount prompt; the amount as Money::toApi ("0.00" for an empty field), or none when cancelled.
QCoro::Task<std::optional<QString>> askAmount(QWidget* context, AmountPrompt prompt);

// The checks of the cash in / out dialog on what was typed: the amount's error and the reason's error
// (empty when fine). `limit` is the most that may go out.
struct EntryErrors {
    QString amount;
    QString reason;
    bool ok() const { return amount.isEmpty() && reason.isEmpty(); }
};
EntryErrors checkEntry(const QString& amount, const QString& reason, bool out, const Money& limit);

// The cash in / out dialog: a new entry, or `edit` (a movement) to change. Completes with the body to send
// ({type, amount, note}) or none when cancelled. `expected` is the cash the drawer should hold now.
QCoro::Task<std::optional<JsonBody>> askEntry(QWidget* context, Money expected,
                                                 std::optional<QJsonObject> edit = std::nullopt);

// The tinted note of a closed day: the information icon, the text, and a button at the end.
class Note : public QFrame {
public:
    Note(const QString& text, QPushButton* button, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavimo::cash
