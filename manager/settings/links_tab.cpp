/*
 * Turns the links in the salon's context into a column of cards, each with a QR tile and its
 * actions. The tab registers with the manager scope and replaces all its cards on every
 * notification, while a card reads the salon record only when an action runs, so a poster shows
 * the data of that moment. Because such a rebuild can destroy a card while its dialog is open,
 * printing and saving are coroutines that hold a guard and test it before using the card again.
 */
#include "manager/settings/links_tab.h"

#include "api/json_fields.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/qr_poster.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/share.h"
#include "platform/guard.h"
#include "platform/plugins.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/qr_code.h"
#include "widgets/section.h"

#include "widgets/flow_layout.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>

namespace tavimo {
namespace {

// Put before the card's title to name the print job, as in "Tavimo QR - All branches".
const QString kJobPrefix = QStringLiteral("Tavimo QR - ");
const QString kPdfLabel = QStringLiteral("PDF");
const QString kPdfExtension = QStringLiteral("pdf");

}  // namespace

// The text never changes after construction, so neither does the code. If m_code ends up empty,
// paintEvent() draws a blank white tile. The size is fixed, which is why the cached picture need
// not be checked against it.
QrTile::QrTile(const QString& text, QWidget* parent) : QWidget(parent), m_text(text), m_code(QrCode::encode(text)) {
    setFixedSize(116, 116);
    setObjectName(QStringLiteral("qrTile"));
    setAccessibleName(QStringLiteral("QR code of ") + text);
}

void QrTile::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    const qreal dpr = devicePixelRatioF();
    // The picture is drawn again on the first paint, when the window moves to a screen with
    // another scale, and when the theme changes the outline. Anything else that comes to affect
    // the drawing must be added to this test, or the old picture stays.
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr || m_pictureOutline != theme.colors.outline) {
        // The pixmap is made in device pixels: at a ratio of 1.5 the 116 units become 174 pixels.
        // Setting the ratio on it afterwards lets the drawing below keep to the 116-unit
        // coordinates and still come out sharp.
        m_picture = QPixmap(size() * dpr);
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        m_pictureOutline = theme.colors.outline;
        ++m_renders;
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        // A pen one unit wide is centred on its path, so moving the edge in by half a unit keeps
        // the whole line inside the picture.
        const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // A QR code reads only dark on light: the tile stays white in the dark theme too.
        p.setPen(QPen(theme.colors.outline, 1));
        p.setBrush(QColor::fromRgba(tokens::white));
        p.drawRoundedRect(tile, 12, 12);
        if (m_code && m_code->size() > 0) {
            const QRectF area = QRectF(rect()).adjusted(8, 8, -8, -8);
            // The margin of 8 leaves 100 units for the code; 25 modules a side would give cells of
            // 4, and dots of 3.8 after the 0.1 trim on each side. The size test above also
            // prevents a division by zero.
            const qreal cell = area.width() / m_code->size();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(tokens::ink));
            for (int y = 0; y < m_code->size(); ++y)
                for (int x = 0; x < m_code->size(); ++x)
                    if (m_code->module(x, y))
                        p.drawEllipse(
                            QRectF(area.left() + x * cell, area.top() + y * cell, cell, cell).adjusted(0.1, 0.1, -0.1, -0.1));
        }
    }
    // The painter on the pixmap ended with the block above, so the picture is complete before it
    // is copied to the widget.
    QPainter p(this);
    p.drawPixmap(0, 0, m_picture);
}

// State and theme are both looked up through the parent, so give a parent that already sits in the
// tab's widget tree.
LinkCard::LinkCard(const QString& title, const QString& caption, const QString& link, QWidget* parent)
    : QFrame(parent), m_state(&ManagerScope::read(parent)), m_title(title), m_caption(caption), m_link(link) {
    setProperty("card", true);
    setObjectName(QStringLiteral("linkCard"));
    setAccessibleName(title);
    const ThemeData& theme = ThemeScope::of(parent);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(24);
    row->addWidget(new QrTile(link, this), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    auto* name = new QLabel(title, this);
    // Names come from the salon's data; as plain text, one containing "<b>" is shown literally
    // instead of being read as markup.
    name->setTextFormat(Qt::PlainText);
    name->setFont(ThemeData::font(TextRole::TitleMedium));
    column->addWidget(name);
    auto* sub = new QLabel(caption, this);
    sub->setFont(ThemeData::font(TextRole::BodySmall));
    sub->setProperty("tone", QStringLiteral("muted"));
    column->addWidget(sub);
    column->addSpacing(8);
    // A long address wraps after its slashes and dashes rather than widening the card past the tab.
    QString breakable = link;
    // U+200B is a zero-width space, which permits a line break but shows nothing. Only this
    // label's copy has them: the QR tile, "Copy link" and "Open" use the link unchanged.
    breakable.replace(QLatin1Char('/'), QStringLiteral("/\u200B")).replace(QLatin1Char('-'), QStringLiteral("-\u200B"));
    auto* address = new QLabel(breakable, this);
    address->setWordWrap(true);
    address->setObjectName(QStringLiteral("linkText"));
    address->setTextFormat(Qt::PlainText);
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont semi = ThemeData::font(TextRole::BodyMedium);
    semi.setWeight(QFont::DemiBold);
    address->setFont(semi);
    address->setProperty("tone", QStringLiteral("primary"));
    column->addWidget(address);
    column->addSpacing(12);
    auto* buttons = new QWidget(this);
    auto* actions = new FlowLayout(buttons, 8);  // the four buttons wrap in a narrow tab
    actions->setContentsMargins(0, 0, 0, 0);
    // Captures by reference, which works because it is called only while the constructor runs; the
    // click handlers capture just the card.
    auto button = [&](const QString& text, const QString& icon, bool filled) {
        auto* b = new QPushButton(text, buttons);
        b->setAccessibleName(text);
        if (!filled)
            b->setProperty("variant", QStringLiteral("outlined"));
        b->setIcon(Icons::icon(icon, filled ? theme.colors.onPrimary : theme.colors.primary, 20));
        actions->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("Print poster"), QStringLiteral("print"), true), &QPushButton::clicked, this,
            [this] { print(); });
    connect(button(QStringLiteral("Save PDF"), QStringLiteral("download"), false), &QPushButton::clicked, this,
            [this] { savePdf(); });
    connect(button(QStringLiteral("Copy link"), QStringLiteral("content_copy"), false), &QPushButton::clicked, this,
            [this] { copyText(this, m_link, QStringLiteral("Link copied")); });
    connect(button(QStringLiteral("Open"), QStringLiteral("open_in_new"), false), &QPushButton::clicked, this,
            [this] { openLink(this, m_link); });
    column->addWidget(buttons);
    row->addLayout(column, 1);
}

namespace {

// Adapts the poster's task to the type the print dialog takes: a task of one shared pointer does
// not convert to a task of another, but the awaited pointer does. The parameters are taken by
// value so that they live in the coroutine's own frame.
QCoro::Task<std::shared_ptr<const PrintableDocument>> printablePoster(QJsonObject business, QString title, QString link) {
    QCoro::Task<std::shared_ptr<PdfDocument>> making = posterDocumentFor(std::move(business), std::move(title), std::move(link));
    co_return co_await std::move(making);
}

}  // namespace

// Hands on the task without waiting for it; title, link and salon record are those at the time of
// the call.
QCoro::Task<QByteArray> LinkCard::poster() const {
    return posterFor(m_state->salon(), m_title, m_link);
}


QCoro::Task<void> LinkCard::print() {
    auto alive = guard(this);
    // Local copies, since the dialog may ask for the document after a rebuild has deleted this
    // card. The lambda captures them by value and never touches the card.
    const QJsonObject business = m_state->salon();
    const QString title = m_title, link = m_link;
    try {
        // The dialog asks for the document only when the user goes on to print; it is always A4.
        // (The job name and the operation are locals: GCC 12 mishandles temporaries in a co_await.)
        const QString job = kJobPrefix + title;
        PrintableSource document = [business, title, link]() { return printablePoster(business, title, link); };
        co_await Plugins::printDialog().print(job, document);
    } catch (const std::exception& e) {
        if (alive)
            showError(this, e);
    }
}

QCoro::Task<void> LinkCard::savePdf() {
    auto alive = guard(this);
    try {
        const QJsonObject business = m_state->salon();
        QByteArray bytes = co_await posterFor(business, m_title, m_link);
        // The poster is made before the user is asked where to save it. The card may have gone
        // meanwhile, and the next lines use its title and pass it on as the dialog's parent.
        if (!alive)
            co_return;
        QStringList extensions;  // filled, not braced: GCC 12 cannot keep a braced list in a coroutine frame
        extensions << kPdfExtension;
        co_await saveBytes(this, std::move(bytes), posterFileName(m_title), kPdfLabel, extensions);
    } catch (const std::exception& e) {
        if (alive)
            showError(this, e);
    }
}

LinksTab::LinksTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("linksTab"));
    setAccessibleName(QStringLiteral("QR codes & links"));
    m_state = &ManagerScope::of(this, [this] { rebuild(); });
    QVBoxLayout* column = scrollingColumn(this, false);  // its rows wrap to the tab
    auto* intro = new QLabel(QStringLiteral(
        "Each branch has a QR code and link that never change, even if you rename the salon. Print the poster for "
        "your reception, mirrors and window, and share the link on Instagram, WhatsApp and Google Maps. Customers "
        "with the Tavimo app go straight to your salon; others see your page in the browser and can join the queue "
        "or book without installing anything."));
    intro->setWordWrap(true);
    intro->setProperty("tone", QStringLiteral("muted"));
    column->addWidget(new Section(QStringLiteral("How customers reach you"), intro));
    auto* cards = new QWidget;
    m_cards = new QVBoxLayout(cards);
    m_cards->setContentsMargins(0, 16, 0, 0);
    m_cards->setSpacing(12);
    column->addWidget(cards);
    column->addStretch();
    // rebuild() fills m_cards, so this first call has to wait until that layout exists.
    rebuild();
}

// Reads the layout, not the child widgets: rebuild() takes old cards out of the layout at once, so
// cards still awaiting deletion are not listed.
QList<LinkCard*> LinksTab::cards() const {
    QList<LinkCard*> out;
    for (int i = 0; i < m_cards->count(); ++i)
        if (auto* card = qobject_cast<LinkCard*>(m_cards->itemAt(i)->widget()))
            out << card;
    return out;
}

void LinksTab::rebuild() {
    while (QLayoutItem* item = m_cards->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion is deferred, so without hiding them the old cards would stay visible over
            // the new ones until the event loop runs.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const std::optional<QJsonObject>& context = m_state->businessContext();
    // Without a context, or with "links" missing or not an array, the array is empty and the tab
    // shows no cards.
    const QJsonArray links = context ? context->value(QLatin1String("links")).toArray() : QJsonArray();
    QWidget* parent = m_cards->parentWidget();
    auto add = [&](LinkCard* card) {
        m_cards->addWidget(card);
        card->show();
    };
    // One link gives one card, since there is no branch to choose. Three links give four cards,
    // with the salon's own first.
    if (links.size() > 1)
        add(new LinkCard(QStringLiteral("All branches"), QStringLiteral("Customers choose a branch"),
                         json::text(m_state->salon().value(QLatin1String("link"))), parent));
    for (const QJsonValue& v : links) {
        const QJsonObject link = v.toObject();
        add(new LinkCard(json::text(link.value(QLatin1String("name"))),
                         QStringLiteral("Opens this branch directly"),
                         json::text(link.value(QLatin1String("url"))), parent));
    }
}

}  // namespace tavimo
