/*
 * Collects a new salon and its first branch in one form and creates both with a single keyed
 * request. The constructor builds the inputs through f() and row(); the first show connects the
 * screen to ManagerState, and until then neither button does anything. A press runs submit(), then
 * run(), which has body() turn the inputs into JSON, posts it, reloads the user and opens the new
 * salon. A number that cannot be read stops this before anything is sent.
 */
#include "manager/auth/onboarding_screen.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_fields.h"
#include "api/request_key.h"
#include "api/session.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/auth/auth_panel.h"
#include "platform/guard.h"
#include "widgets/brand.h"
#include "widgets/notes.h"
#include "widgets/section.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace tavimo {
namespace {

// A coordinate typed by the user as a JSON number; nothing when it does not read as a finite decimal number.
std::optional<double> coordinate(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

OnboardingScreen::OnboardingScreen(QWidget* parent) : QWidget(parent) {
    // Without this attribute Qt does not paint a style sheet background on a plain widget
    // subclass.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", QStringLiteral("page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("appBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setProperty("surface", QStringLiteral("surface"));
    bar->setFixedHeight(64);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 16, 0);
    barRow->addWidget(new TavimoWordmark(22, QStringLiteral("Manager"), false, bar), 0, Qt::AlignVCenter);
    barRow->addStretch(1);
    m_signOut = authSignOut(bar);
    // Signing out stays possible while a creation runs; its late answer then changes nothing here.
    connect(m_signOut, &QPushButton::clicked, this, [this] {
        // Null until the first show has connected the screen.
        if (m_state)
            m_state->signOut();
    });
    barRow->addWidget(m_signOut, 0, Qt::AlignVCenter);
    layout->addWidget(bar);
    auto* rule = new QFrame(this);
    rule->setProperty("divider", true);
    layout->addWidget(rule);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(scroll, 1);

    auto* inner = new QWidget();
    auto* outer = new QHBoxLayout(inner);
    outer->setContentsMargins(32, 32, 32, 32);
    // Centres the column. Its stretch of 1000 against 1 on each side gives it nearly all the width
    // until it reaches its maximum of 720; the rest then goes to the sides. In a view 1064 wide,
    // the margins leave 1000, so about 140 stays free left and right.
    outer->addStretch(1);
    auto* column = new QWidget(inner);
    column->setObjectName(QStringLiteral("form"));
    column->setMaximumWidth(720);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    outer->addWidget(column, 1000, Qt::AlignTop);
    outer->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false);  // the page's own background shows through

    auto* rows = new QVBoxLayout(column);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    m_hello = authText(QString(), TextRole::HeadlineSmall, nullptr, column);
    m_hello->setObjectName(QStringLiteral("hello"));
    rows->addWidget(m_hello);
    rows->addSpacing(8);
    rows->addWidget(authText(QStringLiteral("Tavimo reviews new salons before they appear in the marketplace. You can set "
                                            "up services and staff right away."),
                             TextRole::BodyMedium, "muted", column));
    rows->addSpacing(24);

    const int phone = int(AuthField::Kind::Phone);
    const int number = int(AuthField::Kind::Number);
    auto* business = new QWidget();
    auto* businessRows = new QVBoxLayout(business);
    businessRows->setContentsMargins(0, 0, 0, 0);
    // f() also records the inputs it makes. A braced list is evaluated from left to right, so
    // m_order follows the order on screen.
    businessRows->addWidget(row({f(QStringLiteral("name"), QStringLiteral("Salon name"), {}, 2),
                                 f(QStringLiteral("phone"), QStringLiteral("Phone"), {}, 1, phone)},
                                business));
    rows->addWidget(new Section(QStringLiteral("Business"), business, nullptr, 16, column));
    rows->addSpacing(16);

    auto* branch = new QWidget();
    auto* branchRows = new QVBoxLayout(branch);
    branchRows->setContentsMargins(0, 0, 0, 0);
    branchRows->setSpacing(12);
    // The third text is the member's place in the request, "branch." followed by the name body()
    // uses inside the branch object. Renaming one means renaming the other.
    branchRows->addWidget(row({f(QStringLiteral("branchName"), QStringLiteral("Branch name (optional)"),
                                 QStringLiteral("branch.name")),
                               f(QStringLiteral("postcode"), QStringLiteral("Postcode"), QStringLiteral("branch.postcode"))},
                              branch));
    branchRows->addWidget(
        row({f(QStringLiteral("address"), QStringLiteral("Address"), QStringLiteral("branch.addressLine1"))}, branch));
    branchRows->addWidget(row({f(QStringLiteral("area"), QStringLiteral("Area"), QStringLiteral("branch.area")),
                               f(QStringLiteral("city"), QStringLiteral("City"), QStringLiteral("branch.city"))},
                              branch));
    branchRows->addWidget(row({f(QStringLiteral("lat"), QStringLiteral("Latitude (for the map)"),
                                 QStringLiteral("branch.latitude"), 1, number),
                               f(QStringLiteral("lng"), QStringLiteral("Longitude"), QStringLiteral("branch.longitude"), 1,
                                 number)},
                              branch));
    m_homeService = new QCheckBox(QStringLiteral("Offer home services from this branch"), branch);
    m_homeService->setProperty("switch", true);
    m_homeService->setFont(ThemeData::font(TextRole::BodyMedium));
    m_homeService->setAccessibleName(m_homeService->text());
    branchRows->addWidget(m_homeService);
    rows->addWidget(new Section(QStringLiteral("First branch"), branch, nullptr, 16, column));
    rows->addSpacing(24);

    m_create = new QPushButton(QStringLiteral("Create salon"), column);
    m_create->setObjectName(QStringLiteral("create"));
    m_create->setAccessibleName(QStringLiteral("Create salon"));
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setFont(ThemeData::font(TextRole::LabelLarge));
    connect(m_create, &QPushButton::clicked, this, &OnboardingScreen::submit);
    rows->addWidget(m_create, 0, Qt::AlignRight);
    rows->addStretch(1);
}

OnboardingScreen::~OnboardingScreen() = default;

// Makes an input and records it twice: in m_fields for lookup by key, in m_order for going through
// them in screen order. The key is the screen's own name; api is the service's name for the value
// and falls back to the key when empty. The input has no parent until row() puts it into a layout.
AuthField* OnboardingScreen::f(const QString& key, const QString& label, const QString& api, int flex, int kind) {
    auto* field = new AuthField(label, api.isEmpty() ? key : api, {}, false, AuthField::Kind(kind));
    field->setObjectName(key);
    field->setProperty("flex", flex);
    m_fields.insert(key, field);
    m_order.append(field);
    return field;
}

QWidget* OnboardingScreen::row(std::initializer_list<AuthField*> fields, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* cells = new QHBoxLayout(line);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(12);
    for (AuthField* field : fields) {
        // With the width hint ignored, the flex values alone divide the row. Flex 2 and 1 in a row
        // 612 wide, less the gap of 12, give 400 and 200.
        field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cells->addWidget(field, field->property("flex").toInt(), Qt::AlignTop);
    }
    return line;
}

void OnboardingScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show connects; a second pass would register the callback again and move the
    // focus away from what the user is typing in.
    if (m_observing)
        return;
    m_observing = true;
    m_state = &ManagerScope::of(this, [this] { refresh(); });
    // Called directly as well, so the greeting is there without waiting for a change of state.
    refresh();
    m_fields.value(QStringLiteral("name"))->edit()->setFocus();
}

void OnboardingScreen::refresh() {
    if (m_state)
        m_hello->setText(QStringLiteral("Hello ") + m_state->session().displayName() +
                         QStringLiteral(". Let's set up your salon."));
}

// The flag stops submit(), the disabled button shows it. Only the button is locked; the inputs
// stay editable, which is why run() works from a copy of the request.
void OnboardingScreen::setBusy(bool busy) {
    m_busy = busy;
    m_create->setEnabled(!busy);
    m_create->setText(busy ? QStringLiteral("Creating…") : QStringLiteral("Create salon"));
}

// Returns nothing when a coordinate cannot be read, after marking the input concerned. An empty
// branch name is replaced by the salon's name, so a salon "Rose" with no branch name gets a branch
// "Rose".
std::optional<QJsonObject> OnboardingScreen::body() {
    auto text = [this](const char* key) { return m_fields.value(QLatin1String(key))->text(); };
    QJsonObject branch{{QStringLiteral("name"), text("branchName").isEmpty() ? text("name") : text("branchName")},
                       {QStringLiteral("addressLine1"), text("address")},
                       {QStringLiteral("area"), text("area")},
                       {QStringLiteral("city"), text("city")},
                       {QStringLiteral("postcode"), text("postcode")}};
    // Collected instead of returning at once, so that two bad coordinates are both marked in one
    // press.
    bool readable = true;
    const struct {
        const char* key;
        const char* member;
        const char* problem;
    } coordinates[] = {
        {"lat", "latitude", "Enter the latitude as a number, for example 12.9716."},
        {"lng", "longitude", "Enter the longitude as a number, for example 77.5946."},
    };
    for (const auto& c : coordinates) {
        const QString typed = text(c.key);
        // Coordinates are optional; an empty one is left out of the branch and is no error.
        if (typed.isEmpty())
            continue;
        if (const auto value = coordinate(typed)) {
            branch.insert(QLatin1String(c.member), *value);
        } else {
            m_fields.value(QLatin1String(c.key))->setError(QString::fromUtf8(c.problem));
            readable = false;
        }
    }
    if (!readable)
        return std::nullopt;
    branch.insert(QStringLiteral("homeService"), m_homeService->isChecked());
    QJsonObject out{{QStringLiteral("name"), text("name")}};
    if (!text("phone").isEmpty())
        out.insert(QStringLiteral("phone"), text("phone"));
    out.insert(QStringLiteral("branch"), branch);
    return out;
}

// The busy test keeps a second request from starting while one runs. The state is missing only
// before the first show or after it was destroyed.
void OnboardingScreen::submit() {
    if (m_busy || !m_state)
        return;
    run();
}

QCoro::Task<void> OnboardingScreen::run() {
    auto alive = guard(this);
    // A local copy, because m_state is gone with the screen while this coroutine may still be
    // waiting.
    QPointer<ManagerState> state = m_state;
    setBusy(true);
    // Must come before body(), which sets errors of its own; the other way round they would be
    // wiped at once.
    for (AuthField* field : std::as_const(m_order))
        field->setError(QString());
    const std::optional<QJsonObject> request = body();
    if (!request) {
        setBusy(false);
        co_return;
    }
    try {
        // Without a clear answer the salon may exist already: the next press of the same form goes out under
        // the same key and gets that salon back.
        const QString path = QStringLiteral("/businesses");
        const QJsonObject sent = *request;
        // Holding a share of the key keeps it alive for the request even if the screen is
        // destroyed meanwhile.
        const std::shared_ptr<RequestKey> key = m_key;
        const QJsonObject reply = co_await postKeyed(state->api(), path, sent, key);
        if (!alive || !state)
            co_return;
        // A reply without these members gives an undefined value here, not a failure, and the
        // missing id is handled below.
        const QJsonValue id = reply.value(QLatin1String("business")).toObject().value(QLatin1String("id"));
        co_await state->reloadUser();
        // Checked after this second wait as well, since signing out remains possible during it.
        if (!alive || !state)
            co_return;
        if (const std::optional<qint64> salonId = json::id(id)) {
            co_await state->openBusiness(*salonId);
        } else {
            // A reply without the new salon's id: open the user's first salon, the one the service lists first.
            co_await state->afterSignIn();
        }
    } catch (const ApiException& error) {
        if (alive) {
            // Called for its effect on the inputs; the text it returns is not used, because
            // showError() reports the refusal.
            showRefusal(error, m_order);
            showError(this, error);
        }
    } catch (...) {
    }
    // Makes the form usable again after a refusal, with the typed values still in it.
    if (alive)
        setBusy(false);
}

}  // namespace tavimo
