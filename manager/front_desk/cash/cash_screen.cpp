/*
 * Shows the cash register of the current branch and sends the changes its buttons ask for. The
 * loader fetches the reply, readDay turns it into plain values, and build makes the header and
 * widgets from them. Each action first asks in a dialog, then hands a body to post, which sends it
 * and on success gives the loader a new key for a fresh read, so no figure is adjusted in place.
 * The actions are coroutines that may outlast the screen, so after a wait they test a guard before
 * touching it. Failed requests are shown by post, which leaves its callers only success to
 * announce.
 */
#include "manager/front_desk/cash/cash_screen.h"

#include "api/api_client.h"
#include "api/request_key.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/front_desk/cash/cash_actions.h"
#include "manager/front_desk/cash/cash_lists.h"
#include "manager/front_desk/cash/cash_tiles.h"
#include "manager/manager_scope.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/plain_text.h"
#include "widgets/section.h"
#include "widgets/stat_tile.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// Only JSON strings count as amounts. A number, null or missing key gives none, so no amount
// passes through a double on its way to Money.
std::optional<QString> textOf(const QJsonValue& value) {
    if (value.isString())
        return value.toString();
    return std::nullopt;
}

// Everything the page shows, read before a single view is made: an amount that does not read fails the
// whole page (the loader shows its failure) instead of half a page.
struct Day {
    QJsonObject reply;
    QJsonObject reg;
    // With isOpen this gives the page its three shapes: no register at all, an open one, and a
    // closed one whose last figures stay visible.
    bool hasRegister = false;
    bool isOpen = false;
    // Taken from the reply as they are. The page itself adds up only refunds and expenses, for
    // their shared tile.
    Money opening, sales, refunds, expenses, expected, counted, difference;
    QList<cash::MovementRow> movements;
    QList<cash::PastDayRow> history;
};

// Also runs when the reply has no register: reg is then an empty object, its amounts are asked for
// with none, and the movement loop has nothing to walk.
Day readDay(const ManagerState& state, const QJsonObject& reply) {
    Day day;
    day.reply = reply;
    day.isOpen = reply.value(QLatin1String("isOpen")).toBool();
    day.hasRegister = reply.value(QLatin1String("register")).isObject();
    day.reg = reply.value(QLatin1String("register")).toObject();
    auto money = [&](const char* key) { return state.money(textOf(day.reg.value(QLatin1String(key)))); };
    day.opening = money("openingBalance");
    day.sales = money("cashSales");
    day.refunds = money("cashRefunds");
    day.expenses = money("cashExpenses");
    day.expected = money("expectedBalance");
    day.counted = money("countedClosing");
    day.difference = money("difference");
    for (const QJsonValue& value : day.reg.value(QLatin1String("movements")).toArray()) {
        const QJsonObject m = value.toObject();
        cash::MovementRow row;
        // toInteger keeps all 64 bits of the id, which goes back into the request paths for
        // editing and undoing.
        row.id = m.value(QLatin1String("id")).toInteger();
        row.type = m.value(QLatin1String("type")).toString();
        row.amount = state.money(textOf(m.value(QLatin1String("amount"))));
        row.note = m.value(QLatin1String("note")).toString();
        row.at = m.value(QLatin1String("at")).toString();
        row.voided = m.value(QLatin1String("voided")).toBool();
        row.voidReason = m.value(QLatin1String("voidReason")).toString();
        // The reply decides which entries may be changed; a missing flag reads as false and the
        // row gets no button.
        row.canEdit = m.value(QLatin1String("canEdit")).toBool();
        row.canVoid = m.value(QLatin1String("canVoid")).toBool();
        // The whole object is kept because the edit dialog takes it as its starting point and undo
        // reads the id, type and note from it.
        row.record = m;
        day.movements.append(row);
    }
    const QString currency = state.currency();
    // Keeps "no amount" apart from zero. A day without a count must read "still open", and a
    // difference turned into zero would read "Balanced" for a drawer nobody has counted. Text that
    // is present still has to parse.
    auto optional = [&](const QJsonValue& value) -> std::optional<Money> {
        if (!value.isString())
            return std::nullopt;
        return Money::parse(value.toString(), currency);
    };
    for (const QJsonValue& value : reply.value(QLatin1String("history")).toArray()) {
        const QJsonObject h = value.toObject();
        cash::PastDayRow row;
        row.open = h.value(QLatin1String("status")).toString() == QLatin1String("open");
        row.businessDate = h.value(QLatin1String("businessDate")).toString();
        row.tillName = h.value(QLatin1String("tillName")).toString();
        // The row's opening amount is not optional, so a missing one becomes zero in the business
        // currency.
        row.opening = optional(h.value(QLatin1String("openingBalance"))).value_or(Money(0, currency));
        row.counted = optional(h.value(QLatin1String("countedClosing")));
        row.difference = optional(h.value(QLatin1String("difference")));
        day.history.append(row);
    }
    return day;
}

// QPushButton takes a single "&" as the mark of a shortcut letter, so "Close & count" has to be
// escaped to show its ampersand. The accessible name is not parsed that way and gets the plain
// text. The icon is tinted for its background: onPrimary on a filled button, primary on an
// outlined one.
QPushButton* headerButton(const QString& text, const QString& icon, const QString& name, bool filled,
                          QWidget* parent) {
    auto* button = new QPushButton(escapeMnemonics(text), parent);
    button->setObjectName(name);
    button->setAccessibleName(text);
    const ThemeData& theme = ThemeScope::of(parent);
    button->setIcon(Icons::icon(icon, filled ? theme.colors.onPrimary : theme.colors.primary, 18));
    if (!filled)
        button->setProperty("variant", QStringLiteral("outlined"));
    return button;
}

QLabel* mutedText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("tone", QStringLiteral("muted"));
    return label;
}

}  // namespace

namespace {

// The pointer is a by-value parameter, so the coroutine's frame holds its own copy and needs
// nothing from the screen. If the state is already gone, the result is an empty object, which
// readDay takes as closed with no register.
QCoro::Task<QJsonObject> loadRegister(QPointer<ManagerState> state) {
    if (!state)
        co_return QJsonObject();
    const QString path = state->br() + QStringLiteral("/cash-register");
    co_return co_await state->api().get(path);
}

}  // namespace

CashScreen::CashScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cashScreen"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Cash register"), {}, this);
    column->addWidget(m_page);
    // The loader calls the function later, not here, so it captures a pointer that turns null with
    // the state instead of a reference.
    QPointer<ManagerState> state = &ManagerScope::read(this);
    m_loader =
        new Loader([state] { return loadRegister(state); },
                   [this](QWidget* p, const QJsonObject& reply, Loader::Reload) { return build(p, reply); },
                   loaderKey(), m_page);
    m_page->setBody(m_loader);
}

// Changes when either the branch or the reload count does. With m_reload at 2 and branch 7 the key
// is "2-7", and without a branch "2-". The dash keeps count 1 with branch 23 apart from count 12
// with branch 3.
QString CashScreen::loaderKey() const {
    const std::optional<qint64> branch = ManagerScope::read(this).branchId();
    return QString::number(m_reload) + QLatin1Char('-') + (branch ? QString::number(*branch) : QString());
}

// Runs for a loaded reply and returns the new body. The subtitle and header buttons belong to
// m_page, outside that body, so they are set before the early return for a missing register.
QWidget* CashScreen::build(QWidget* parent, const QJsonObject& reply) {
    const ManagerState& state = ManagerScope::read(this);
    const Day day = readDay(state, reply);
    // The click handlers run long after `day` is gone, so they capture copies such as this one and
    // not references into it.
    const Money expected = day.expected;

    m_page->setSubtitle(day.isOpen ? QStringLiteral("Open since ") +
                                         Fmt::time(day.reg.value(QLatin1String("openedAt")))
                                   : QStringLiteral("Closed"));
    // A function and not one button, because the header and the empty state each need their own; a
    // widget can have only one parent.
    auto openButton = [this, reply](QWidget* owner) {
        QPushButton* open = headerButton(QStringLiteral("Open register"), QStringLiteral("lock_open"),
                                         QStringLiteral("openRegister"), true, owner);
        connect(open, &QPushButton::clicked, this, [this, reply] { openRegister(reply); });
        return open;
    };
    if (day.isOpen) {
        QPushButton* move = headerButton(QStringLiteral("Cash in / out"), QStringLiteral("swap_horiz"),
                                         QStringLiteral("cashInOut"), false, m_page);
        // The dialogs get the expected cash as it was at this load. A successful entry reloads the
        // page, and the new buttons carry the new figure.
        connect(move, &QPushButton::clicked, this, [this, expected] { entry(expected, std::nullopt); });
        QPushButton* close = headerButton(QStringLiteral("Close & count"), QStringLiteral("lock"),
                                          QStringLiteral("closeCount"), true, m_page);
        connect(close, &QPushButton::clicked, this, [this, expected] { closeRegister(expected); });
        m_page->setHeaderActions({move, close});
    } else {
        m_page->setHeaderActions({openButton(m_page)});
    }

    if (!day.hasRegister) {
        auto* empty = new EmptyState(
            QStringLiteral("point_of_sale"), QStringLiteral("No register yet"),
            QStringLiteral("Open the register at the start of the day with the cash in the drawer. Cash payments, "
                           "refunds and cash expenses then add up here, and at closing you count the drawer to see "
                           "if it balances."),
            openButton(parent), std::nullopt, parent);
        empty->setObjectName(QStringLiteral("noRegister"));
        return empty;
    }

    auto* scroll = new QScrollArea(parent);
    scroll->setObjectName(QStringLiteral("cashBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(16);

    // Two ways on from a closed register: the header button starts a new day, while the one in
    // this note goes back into the closed day.
    if (!day.isOpen) {
        auto* again = new QPushButton(QStringLiteral("Reopen to correct"));
        again->setObjectName(QStringLiteral("reopen"));
        again->setProperty("variant", QStringLiteral("outlined"));
        again->setIcon(Icons::icon(QStringLiteral("undo"), ThemeScope::of(parent).colors.primary, 18));
        connect(again, &QPushButton::clicked, this, [this] { reopen(); });
        column->addWidget(new cash::Note(
            QStringLiteral("The register is closed. These are the figures of ") +
                Fmt::date(day.reg.value(QLatin1String("businessDate"))) +
                QStringLiteral(". Open it to start a new day; cash taken while it is closed is not counted in a "
                               "drawer."),
            again, content));
    }

    // The register's tiles, wrapping onto a second row where the window is too narrow for them all.
    auto* tiles = new cash::TileLayout();
    auto* opening = new StatTile(QStringLiteral("Opening"), day.opening.format(), {}, QStringLiteral("flag"),
                                 std::nullopt, content);
    opening->setObjectName(QStringLiteral("openingTile"));
    const QJsonObject reg = day.reg;
    // The tiles allow one correction at a time: the opening cash while the register is open, the
    // count once it is closed. To correct the opening cash of a closed day, it has to be reopened
    // first.
    if (day.isOpen)
        opening->setAction(QStringLiteral("edit"), QStringLiteral("Correct opening cash"),
                           [this, reg] { fixOpening(reg); });
    tiles->addTile(opening);
    auto* sales = new StatTile(QStringLiteral("Cash sales"), day.sales.format(), {}, QStringLiteral("credit_card"),
                               QColor::fromRgba(tokens::good), content);
    sales->setObjectName(QStringLiteral("salesTile"));
    tiles->addTile(sales);
    // Adds the two as magnitudes, so the signs in the reply don't matter: -200 and 50 show as 250,
    // where a plain sum would show -150.
    auto* out = new StatTile(QStringLiteral("Refunds + expenses"), cash::plusAbs(day.refunds, day.expenses).format(),
                             {}, QStringLiteral("do_not_disturb_on"), QColor::fromRgba(tokens::gradientMid), content);
    out->setObjectName(QStringLiteral("outTile"));
    tiles->addTile(out);
    auto* expectedTile =
        new StatTile(day.isOpen ? QStringLiteral("Expected in drawer") : QStringLiteral("Expected at close"),
                     expected.format(), {}, QStringLiteral("calculate"), std::nullopt, content);
    expectedTile->setObjectName(QStringLiteral("expectedTile"));
    tiles->addTile(expectedTile);
    // Counted cash and difference are shown only for a closed day. Green needs a difference of
    // exactly zero; one minor unit either way gives the error colour.
    if (!day.isOpen) {
        const bool even = day.difference.minor() == 0;
        auto* counted = new StatTile(QStringLiteral("Counted \u00b7 difference"), day.counted.format(),
                                     cash::differenceText(day.difference), QStringLiteral("fact_check"),
                                     QColor::fromRgba(even ? tokens::good : tokens::error), content);
        counted->setObjectName(QStringLiteral("countedTile"));
        counted->setAction(QStringLiteral("edit"), QStringLiteral("Correct the counted cash"),
                           [this, reg] { fixCount(reg); });
        tiles->addTile(counted);
    }
    column->addLayout(tiles);

    QWidget* movements = nullptr;
    if (day.movements.isEmpty()) {
        movements = mutedText(QStringLiteral("No cash movements yet. Use Cash in / out for money added to or taken "
                                             "from the drawer."),
                              content);
        movements->setObjectName(QStringLiteral("noMovements"));
    } else {
        // The list becomes the parent of both model and delegate, so the plain model pointer in
        // the two handlers below lives as long as the delegate whose signals use it.
        auto* model = new cash::RowsModel<cash::MovementRow>(day.movements);
        auto* list = new cash::DenseList(model, cash::MovementDelegate::rowHeight, content);
        list->setObjectName(QStringLiteral("movements"));
        auto* delegate = new cash::MovementDelegate(model, list);
        // Setting a delegate does not pass ownership to the view, which is why the list was given
        // as its parent above.
        list->setItemDelegate(delegate);
        delegate->takeKeys(list);
        connect(delegate, &cash::MovementDelegate::editRequested, this, [this, model, expected](int row) {
            entry(expected, model->row(row).record);
        });
        // The record and the formatted amount are copied into the coroutine as the call is made.
        // It can therefore go on after a reload has destroyed this list and its model.
        connect(delegate, &cash::MovementDelegate::undoRequested, this, [this, model](int row) {
            const cash::MovementRow& movement = model->row(row);
            undo(movement.record, movement.amount.format());
        });
        movements = list;
    }
    column->addWidget(new Section(QStringLiteral("Movements"), movements, nullptr, 16, content));

    // Past days have no row buttons, so takeKeys is not called and the list stays out of the Tab
    // order. An empty history gives a list of height 0 under its heading.
    auto* pastModel = new cash::RowsModel<cash::PastDayRow>(day.history);
    auto* past = new cash::DenseList(pastModel, cash::PastDayDelegate::rowHeight, content);
    past->setObjectName(QStringLiteral("pastDays"));
    past->setItemDelegate(new cash::PastDayDelegate(pastModel, past));
    column->addWidget(new Section(QStringLiteral("Past days"), past, nullptr, 16, content));
    // Takes up the spare height of a tall window, so the sections stay together at the top.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

// Sends one change below the branch's cash-register path: PATCH for a correction, otherwise a POST
// with a request key. True means the request went through, even if the screen has gone meanwhile,
// so callers must still test their own guard. Exceptions from the request end here as false. Path
// and body are taken by value because the coroutine needs them after its caller's statement may
// have ended.
QCoro::Task<bool> CashScreen::post(QString path, JsonBody body, bool patch) {
    QPointer<ManagerState> state = &ManagerScope::read(this);
    auto alive = guard(this);
    try {
        const QString full = state->br() + QStringLiteral("/cash-register/") + path;
        if (patch) {
            co_await state->api().patch(full, body);
        } else {
            // Each kind of entry keeps its own key while a press of it has no clear outcome.
            std::shared_ptr<RequestKey>& kept = m_keys[path];
            // The path is the map key, so "movements/12/void" and "movements/13/void" keep
            // separate request keys, while all new entries share the one under "movements".
            if (!kept)
                kept = std::make_shared<RequestKey>();
            // This copy keeps the key object alive during the request even if the screen and its
            // map are destroyed. After the wait the reference into the map must not be used.
            const std::shared_ptr<RequestKey> key = kept;
            co_await postKeyed(state->api(), full, body, key);
        }
    } catch (...) {
        // Without a screen there is nowhere to show the failure, so it is dropped; the caller
        // still gets false.
        if (alive)
            showError(this, std::current_exception());
        co_return false;
    }
    if (alive) {
        // The branch is normally the same as before, so the raised count is what makes the new key
        // differ from the old one.
        ++m_reload;
        m_loader->setKey(loaderKey());
    }
    co_return true;
}

// Offers the amount of the last count as the opening float when the reply has one, and otherwise
// asks for a fresh count.
QCoro::Task<void> CashScreen::openRegister(QJsonObject reply) {
    // Used only before the first wait; held across the dialog, this reference could outlive the
    // state.
    const ManagerState& state = ManagerScope::read(this);
    const std::optional<QString> suggested = textOf(reply.value(QLatin1String("suggestedOpening")));
    QString explanation = QStringLiteral("Count the cash in the drawer and enter it. This is your starting float.");
    if (suggested) {
        // A suggestion that doesn't read must not stop the register from being opened. The
        // exception comes before the assignment, so the explanation keeps its general wording.
        try {
            explanation = QStringLiteral("At the last close you counted ") + state.money(suggested).format() +
                          QStringLiteral(". Change it if the drawer has a different amount now.");
        } catch (const MoneyFormatError&) {
        }
    }
    cash::AmountPrompt prompt{QStringLiteral("Open the register"), QStringLiteral("Cash in the drawer now"), explanation,
               QStringLiteral("Open register"), suggested, {}};
    // The last field is the text shown after success; left empty, sendAmount shows no toast, and
    // the reloaded page with its "Open since" line is the answer.
    AmountSend send{QStringLiteral("openingBalance"), QStringLiteral("open"), false, {}};
    co_await sendAmount(std::move(prompt), std::move(send));
}

// The live line compares each typed count with the expected cash: against 1,250, a count of 1,100
// is 150 short. That function runs while the dialog is open, so it holds its own copy of the
// expected amount. The field starts empty, with the expected sum only in the explanation.
QCoro::Task<void> CashScreen::closeRegister(Money expected) {
    cash::AmountPrompt prompt{QStringLiteral("Close the register"), QStringLiteral("Cash counted in the drawer"),
               QStringLiteral("Count all the cash in the drawer. It should be ") + expected.format() + QStringLiteral("."),
               QStringLiteral("Close register"), std::nullopt,
               [expected](const Money& counted) { return cash::balanceLine(counted, expected); }};
    AmountSend send{QStringLiteral("countedClosing"), QStringLiteral("close"), false,
                    QStringLiteral("Register closed. If the count was wrong, use Reopen to correct.")};
    co_await sendAmount(std::move(prompt), std::move(send));
}

QCoro::Task<void> CashScreen::reopen() {
    // Taken before the dialog, because the screen can be closed while the question is still
    // waiting for an answer.
    auto alive = guard(this);
    const bool yes = co_await confirm(
        this, QStringLiteral("Reopen the register?"),
        QStringLiteral("The count is cleared and you can add, undo or correct entries. Close it again when done."),
        QStringLiteral("Reopen"));
    if (!alive || !yes)
        co_return;
    const QString action = QStringLiteral("reopen");
    const JsonBody nothing;
    // The result is not needed: post has already shown a failure, and on success the reload brings
    // back the page of an open register.
    co_await post(action, nothing);
}

// Sends the same field as opening does, but as a PATCH to "opening" instead of a POST to "open".
// The prompt starts with the present amount, so a small slip needs only a small change.
QCoro::Task<void> CashScreen::fixOpening(QJsonObject reg) {
    cash::AmountPrompt prompt{QStringLiteral("Correct the opening cash"), QStringLiteral("Opening cash"),
               QStringLiteral("Use this if you entered the wrong amount when opening. Other entries stay as they are."),
               QStringLiteral("Save"), textOf(reg.value(QLatin1String("openingBalance"))), {}};
    AmountSend send{QStringLiteral("openingBalance"), QStringLiteral("opening"), true,
                    QStringLiteral("Opening cash corrected")};
    co_await sendAmount(std::move(prompt), std::move(send));
}

// Uses the "close" path like closing itself, but as a PATCH, so the register stays closed and only
// its count is replaced. The old count is the field's first text, and the balance line works as it
// does when closing.
QCoro::Task<void> CashScreen::fixCount(QJsonObject reg) {
    Money expected;
    // The page has already read this same text in readDay, so a failure is not expected here. The
    // catch keeps one from ending the coroutine before the prompt is shown.
    try {
        expected = ManagerScope::read(this).money(textOf(reg.value(QLatin1String("expectedBalance"))));
    } catch (const MoneyFormatError&) {
    }
    cash::AmountPrompt prompt{QStringLiteral("Correct the counted cash"), QStringLiteral("Cash counted in the drawer"),
               QStringLiteral("Use this if you typed the wrong count when closing. It should be ") + expected.format() +
                   QStringLiteral("."),
               QStringLiteral("Save"), textOf(reg.value(QLatin1String("countedClosing"))),
               [expected](const Money& counted) { return cash::balanceLine(counted, expected); }};
    AmountSend send{QStringLiteral("countedClosing"), QStringLiteral("close"), true, QStringLiteral("Count corrected")};
    co_await sendAmount(std::move(prompt), std::move(send));
}

// The common path of opening, closing and their two corrections. The prompt says what to ask;
// `send` says under which field and path the answer goes, whether it is a correction, and what to
// announce afterwards.
QCoro::Task<void> CashScreen::sendAmount(cash::AmountPrompt prompt, AmountSend send) {
    auto alive = guard(this);
    const std::optional<QString> amount = co_await cash::askAmount(this, std::move(prompt));
    // Two separate ends: the screen went away, or the prompt was cancelled. Neither sends
    // anything.
    if (!alive || !amount)
        co_return;
    JsonBody body;
    body.insert(send.field, *amount);
    const bool ok = co_await post(send.action, body, send.correction);
    // post has waited again since the last test, and its true says nothing about the screen, so
    // the guard is tested once more before the toast.
    if (ok && alive && !send.done.isEmpty())
        showToast(this, send.done);
}

// Serves new entries and edits alike; `edit` being set decides the path, the method and the toast.
// It is held by value because it is needed again after the dialog.
QCoro::Task<void> CashScreen::entry(Money expected, std::optional<QJsonObject> edit) {
    auto alive = guard(this);
    const std::optional<JsonBody> body = co_await cash::askEntry(this, expected, edit);
    if (!alive || !body)
        co_return;
    // Editing the entry with id 12 sends a PATCH to "movements/12", while a new one is a POST to
    // "movements".
    const QString path = edit ? QStringLiteral("movements/") + QString::number(edit->value(QLatin1String("id")).toInteger())
                              : QStringLiteral("movements");
    const bool ok = co_await post(path, *body, edit.has_value());
    if (ok && alive)
        showToast(this, edit ? QStringLiteral("Entry updated") : QStringLiteral("Saved. You can edit or undo it from the list."));
}

// Takes the amount as finished text because the record holds only the raw decimal. With a note the
// question reads like "... of ₹150 (milk) will be removed from the totals"; without one the
// brackets are left out as well.
QCoro::Task<void> CashScreen::undo(QJsonObject movement, QString amountText) {
    const QString note = movement.value(QLatin1String("note")).toString();
    const QString message = Fmt::label(movement.value(QLatin1String("type")).toString()) + QStringLiteral(" of ") +
                            amountText + (note.isEmpty() ? QString() : QStringLiteral(" (") + note + QStringLiteral(")")) +
                            QStringLiteral(" will be removed from the totals. It stays in the list, struck through, "
                                           "for your records.");
    auto alive = guard(this);
    const bool yes = co_await confirm(this, QStringLiteral("Undo this entry?"), message, QStringLiteral("Undo entry"), true);
    if (!alive || !yes)
        co_return;
    // Entry 12 goes to "movements/12/void". It is a POST with an empty body, so it gets a request
    // key of its own, and the path alone says which entry is meant.
    const QString path =
        QStringLiteral("movements/") + QString::number(movement.value(QLatin1String("id")).toInteger()) + QStringLiteral("/void");
    const JsonBody nothing;
    const bool ok = co_await post(path, nothing);
    if (ok && alive)
        showToast(this, QStringLiteral("Entry undone"));
}

}  // namespace tavimo
