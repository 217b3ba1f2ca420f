/*
 * Lets the user choose a point by searching for a place or clicking a map, and returns it as a
 * GeoPoint. showLocationPicker opens the panel as a dialog and awaits its answer. In the panel,
 * search() fetches places, rebuilds the chips and goes to the first result; chips and map clicks
 * lead to setPin too, which keeps the pin, status text and confirm button in step. After its
 * network wait, search() must check that the panel still exists before touching it.
 */
#include "widgets/location_picker.h"

#include "config/tavimo_config.h"
#include "platform/guard.h"
#include "platform/network.h"
#include "widgets/plain_text.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/picker_frame.h"

#include <QCoro/QCoroNetworkReply>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <cmath>
#include <stdexcept>

namespace tavimo {
namespace {

constexpr int searchLimitMs = 15000;
const QString unavailable = QStringLiteral("Search is not available right now. Click the map to place the pin.");
const QString nothingFound = QStringLiteral("No place found. Try the area and city, or click the map.");

// A coordinate given as text or as a number.
std::optional<double> coordinate(const QJsonValue& value, double limit) {
    bool ok = false;
    const double v = value.toVariant().toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::abs(v) > limit)
        return std::nullopt;
    return v;
}

}  // namespace

QString placeSearchUserAgent() {
    // Only the host part of the product URL is sent, without scheme or path.
    return QStringLiteral("Tavimo/1.1 (%1)").arg(QUrl(TavimoConfig::productUrl).host());
}

QUrl placeSearchUrl(const QString& text) {
    QUrl url(MapEndpoints::current().placeSearch);
    QUrlQuery query;
    // Encoded in full first: a "+", "&" or "%" the user typed must reach the service as typed.
    query.addQueryItem(QStringLiteral("q"), QString::fromLatin1(QUrl::toPercentEncoding(text)));
    query.addQueryItem(QStringLiteral("format"), QStringLiteral("json"));
    query.addQueryItem(QStringLiteral("limit"), QStringLiteral("6"));
    query.addQueryItem(QStringLiteral("addressdetails"), QStringLiteral("0"));
    url.setQuery(query);
    return url;
}

// The text is taken by value, so the coroutine owns it across the wait. Every failure found here
// is thrown, and an empty list means the service answered but knew no such place.
QCoro::Task<QList<QJsonObject>> searchPlaces(QString text) {
    const QUrl url = placeSearchUrl(text.trimmed());
    if (!MapEndpoints::allowed(url))
        throw std::runtime_error("The place search address is not allowed.");
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, placeSearchUserAgent());
    request.setRawHeader("Accept-Language", "en");
    // Together with the next attribute this bypasses the cache in both directions: no stored
    // answer is used and none is kept.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    followSecureRedirectsOnly(request);
    QNetworkReply* reply = networkManager().get(request);
    followSecureRedirectsOnly(reply);
    const bool timedOut = co_await finishWithin(reply, searchLimitMs);
    // Any HTTP status counts as an answer, even an error one; whether the body is usable is
    // decided by the JSON checks below.
    const bool answered = !timedOut && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const QByteArray body = answered ? reply->readAll() : QByteArray();
    // Comes after the body is read and before the throws, so the reply is released on each path
    // from here.
    reply->deleteLater();
    if (!answered)
        throw std::runtime_error("The place search did not answer.");
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        throw std::runtime_error("The place search did not send a list of places.");
    QList<QJsonObject> places;
    for (const QJsonValue& v : doc.array()) {
        // One wrong element rejects the whole answer, so callers can rely on each entry being an
        // object. Its fields are not checked until go() reads them.
        if (!v.isObject())
            throw std::runtime_error("The place search sent something that is not a place.");
        places << v.toObject();
    }
    co_return places;
}

// Keeps the first three parts: "Plaza, Main Road, North, City" becomes "Plaza, Main Road, North".
// Splitting at the bare comma leaves the spaces in place, so joining restores them.
QString LocationPickerPanel::chipLabel(const QString& displayName) {
    return displayName.split(QLatin1Char(',')).mid(0, 3).join(QLatin1Char(','));
}

QString LocationPickerPanel::statusText(std::optional<GeoPoint> pin) {
    if (!pin)
        return QStringLiteral("Click the map where the salon is.");
    // Six decimals resolve about 0.1 m of latitude.
    return QStringLiteral("Pin at %1, %2. Click to move it.")
        .arg(QString::number(pin->latitude, 'f', 6), QString::number(pin->longitude, 'f', 6));
}

// A search starts by itself only when there is no start point and the trimmed query has at least
// four characters. A known pin is thus not replaced by a guess from the address.
LocationPickerPanel::LocationPickerPanel(std::optional<GeoPoint> start, const QString& query, QWidget* parent)
    : QWidget(parent), m_pin(start), m_searchOnShow(!start && query.trimmed().size() > 3) {
    const QString title = QStringLiteral("Salon location on the map");
    setAccessibleName(title);
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    auto* frame = new PickerFrame(title, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);

    auto* content = new QWidget(frame);
    // The height is fixed and the map is the only stretching row, so when the chips or a message
    // appear the map shrinks and the content keeps its size.
    content->setFixedHeight(520);
    frame->body()->addWidget(content);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_query = new QLineEdit(query, content);
    m_query->setObjectName(QStringLiteral("placeQuery"));
    m_query->setAccessibleName(QStringLiteral("Search"));
    m_query->setPlaceholderText(QStringLiteral("Search: building, street, area, city"));
    m_query->setMaxLength(300);
    m_query->addAction(Icons::icon(QStringLiteral("search"), theme.colors.onSurfaceVariant, 20), QLineEdit::LeadingPosition);
    row->addWidget(m_query, 1);
    m_search = new QPushButton(QStringLiteral("Search"), content);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setAutoDefault(false);
    row->addWidget(m_search);
    column->addLayout(row);

    m_chipStrip = new QScrollArea(content);
    m_chipStrip->setObjectName(QStringLiteral("placeChips"));
    m_chipStrip->setFixedHeight(40);
    m_chipStrip->setFrameShape(QFrame::NoFrame);
    m_chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_chipStrip->setWidgetResizable(true);
    m_chipStrip->viewport()->setAutoFillBackground(false);
    auto* chipHolder = new QWidget(m_chipStrip);
    chipHolder->setAutoFillBackground(false);
    m_chipRow = new QHBoxLayout(chipHolder);
    m_chipRow->setContentsMargins(0, 4, 0, 4);
    m_chipRow->setSpacing(6);
    // The trailing stretch keeps the chips packed to the left; rebuildChips inserts them in front
    // of it.
    m_chipRow->addStretch(1);
    m_chipStrip->setWidget(chipHolder);
    m_chipStrip->hide();
    column->addSpacing(8);
    column->addWidget(m_chipStrip);

    m_message = new QLabel(content);
    m_message->setObjectName(QStringLiteral("placeMessage"));
    m_message->setFont(ThemeData::font(TextRole::BodySmall));
    m_message->setWordWrap(true);
    m_message->setContentsMargins(0, 6, 0, 0);
    m_message->hide();
    column->addWidget(m_message);

    column->addSpacing(8);
    m_map = new TileMap(content);
    // Without a start point the map opens on the default centre at the default zoom, and no pin is
    // set.
    m_map->setView(start.value_or(defaultCentre), start ? placeZoom : defaultZoom);
    m_map->setPin(start);
    column->addWidget(m_map, 1);
    column->addSpacing(8);

    m_status = new QLabel(statusText(m_pin), content);
    m_status->setObjectName(QStringLiteral("pinStatus"));
    m_status->setFont(ThemeData::font(TextRole::BodySmall));
    column->addWidget(m_status);

    frame->addCancel();
    m_use = frame->addConfirm(QStringLiteral("Use this location"));
    // Sets the first state; from then on setPin keeps the button matched to the pin.
    m_use->setEnabled(m_pin.has_value());

    // The dialog's answer is the point wrapped in a QVariant, the type showLocationPicker checks
    // for.
    connect(m_use, &QPushButton::clicked, this, [this] {
        if (m_pin)
            DialogHost::finish(this, QVariant::fromValue(*m_pin));
    });
    connect(m_search, &QPushButton::clicked, this, [this] { search(); });
    // Return starts a search even while the button is disabled, so two searches can overlap.
    connect(m_query, &QLineEdit::returnPressed, this, [this] { search(); });
    connect(m_map, &TileMap::clicked, this, [this](double lat, double lon) { setPin(GeoPoint{lat, lon}); });
}

// A widget can be shown more than once, so m_shown limits the automatic search to the first time.
// The zero timer puts it off until control is back in the event loop, and having the panel as its
// context cancels it if the panel is destroyed first.
void LocationPickerPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (m_searchOnShow)
        QTimer::singleShot(0, this, [this] { search(); });
}

// Change the pin through here, not through m_pin alone, or the map, the status and the button
// would disagree. It does not set the map's view, so a click leaves that to the map; go() sets it
// separately.
void LocationPickerPanel::setPin(std::optional<GeoPoint> pin) {
    m_pin = pin;
    m_map->setPin(pin);
    m_status->setText(statusText(pin));
    m_use->setEnabled(pin.has_value());
}

// Empty text hides the label, so it takes no room in the column.
void LocationPickerPanel::setMessage(const QString& text) {
    m_messageText = text;
    m_message->setText(text);
    m_message->setVisible(!text.isEmpty());
}

void LocationPickerPanel::setSearching(bool on) {
    // Searches are not queued: the first to end clears the busy look.
    m_searching = on ? m_searching + 1 : 0;
    const bool busy = m_searching > 0;
    m_search->setEnabled(!busy);
    m_search->setText(busy ? QStringLiteral("Searching\u2026") : QStringLiteral("Search"));
}

void LocationPickerPanel::rebuildChips() {
    // The chips are deleted at once, which also takes them out of the row. This must not be called
    // from a chip's own click, as the button would be destroyed while still sending its signal;
    // go() therefore leaves the chips alone.
    qDeleteAll(m_chips);
    m_chips.clear();
    // A single result needs no choice, since search() goes to it directly.
    const bool show = m_results.size() >= 2;
    m_chipStrip->setVisible(show);
    if (!show)
        return;
    const QFontMetrics fm(m_search->font());
    for (int i = 0; i < m_results.size(); ++i) {
        const QString full = chipLabel(m_results[i].value(QStringLiteral("display_name")).toString());
        // Long labels are cut at 260 px, and the tooltip and accessible name carry the uncut
        // label. Mnemonics are escaped after eliding, so an ampersand in a place name is shown
        // rather than taken as a shortcut.
        auto* chip = new QPushButton(escapeMnemonics(fm.elidedText(full, Qt::ElideRight, 260)), m_chipStrip->widget());
        chip->setProperty("chip", true);
        chip->setObjectName(QStringLiteral("placeChip"));
        chip->setToolTip(full);
        chip->setAccessibleName(full);
        chip->setAutoDefault(false);
        // The handler keeps its own copy, so it does not depend on m_results, which a later search
        // replaces.
        const QJsonObject place = m_results[i];
        connect(chip, &QPushButton::clicked, this, [this, place] {
            if (!go(place))
                setMessage(unavailable);
        });
        // Index i is the chip's position in the row, as the list was emptied above and only the
        // stretch remains.
        m_chipRow->insertWidget(i, chip);
        m_chips << chip;
    }
}

// Both coordinates are read before anything changes, so a place with a bad one returns false and
// leaves the old pin and view in place.
bool LocationPickerPanel::go(const QJsonObject& place) {
    const std::optional<double> lat = coordinate(place.value(QStringLiteral("lat")), 90);
    const std::optional<double> lon = coordinate(place.value(QStringLiteral("lon")), 180);
    if (!lat || !lon)
        return false;
    const GeoPoint point{*lat, *lon};
    setPin(point);
    m_map->setView(point, placeZoom);
    return true;
}

QCoro::Task<void> LocationPickerPanel::search() {
    const QString text = m_query->text().trimmed();
    // A shorter text ends the search quietly: the message, the chips and the pin stay as they
    // were.
    if (text.size() < 3)
        co_return;
    // The panel can be closed and destroyed during the wait, and this guard tells so afterwards.
    auto alive = guard(this);
    setSearching(true);
    setMessage({});
    std::optional<QList<QJsonObject>> places;
    try {
        // A failure of any kind leaves places empty, which is told apart below from an empty list
        // of results.
        places = co_await searchPlaces(text);
    } catch (...) {
    }
    // Nothing of the panel may be used after the wait until this has passed, not even to end the
    // busy look.
    if (!alive)
        co_return;
    if (!places) {
        // The earlier results, chips and pin remain usable after a failed search.
        setMessage(unavailable);
    } else {
        m_results = *places;
        rebuildChips();
        // Set before go(), so that a first result with unusable coordinates can still replace it
        // with the other message.
        setMessage(m_results.isEmpty() ? nothingFound : QString());
        if (!m_results.isEmpty() && !go(m_results.first()))
            setMessage(unavailable);
    }
    // Reached after success and failure alike, because exceptions were caught above.
    setSearching(false);
}

QCoro::Task<std::optional<GeoPoint>> showLocationPicker(QWidget* context, std::optional<double> latitude,
                                                        std::optional<double> longitude, QString query) {
    if (!context)
        co_return std::nullopt;
    std::optional<GeoPoint> start;
    // One missing or non-finite coordinate means no start point at all. Values out of range are
    // pulled to the limit, so latitude 95 becomes 90.
    if (latitude && longitude && std::isfinite(*latitude) && std::isfinite(*longitude))
        start = GeoPoint{qBound(-90.0, *latitude, 90.0), qBound(-180.0, *longitude, 180.0)};
    // The context is the panel's first parent, which is also where the constructor looks up the
    // theme.
    auto* panel = new LocationPickerPanel(start, query, context);
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = true;
    options.width = 760;
    options.title = QStringLiteral("Salon location on the map");
    const std::optional<QVariant> answer = co_await showDialog<QVariant>(context, panel, options);
    // Closing without confirming gives no GeoPoint, so both a missing answer and one of another
    // type count as no choice.
    if (!answer || answer->metaType() != QMetaType::fromType<GeoPoint>())
        co_return std::nullopt;
    co_return answer->value<GeoPoint>();
}

}  // namespace tavimo
