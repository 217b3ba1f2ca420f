/*
 * Shows the branch's employees as a row of painted cards and lets a permitted user pick a new
 * status from a menu under a card. setEmployees() is the way in: it returns early when nothing
 * changed, updates the cards in place when the same people are shown, and otherwise deletes the
 * content and builds it again. A press on a clickable card runs openMenu(), whose entries hand
 * their value to choose(), which splits it and calls the owner's callback. The strip sends nothing
 * itself and does not change the card after a choice; a new status appears with the next
 * setEmployees().
 */
#include "manager/front_desk/queue/staff_strip.h"

#include "api/json_fields.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/box_cache.h"
#include "widgets/icons.h"
#include "widgets/status_pill.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// One employee: the initial in a tinted circle, the name over the status pill.
class StaffCard : public QWidget {
public:
    // `onClick` runs on a left click, Space or Return, and only while `clickable` is set. That
    // flag and a clickable card's tooltip are fixed for the card's life, so a change in who may
    // press it needs a new card, not showEmployee().
    StaffCard(const QJsonObject& employee, bool clickable, const QString& tooltip, std::function<void()> onClick,
              QWidget* parent)
        : QWidget(parent), m_onClick(std::move(onClick)), m_clickable(clickable) {
        setObjectName(QStringLiteral("staffCard"));
        showEmployee(employee);
        if (clickable) {
            setToolTip(tooltip);
            setCursor(Qt::PointingHandCursor);
            // A card that cannot be pressed keeps the default policy of no focus, so the Tab key
            // passes over it.
            setFocusPolicy(Qt::TabFocus);
        }
        setFixedHeight(64);
    }

    // The employee's name and status now; paints again only when either changed.
    void showEmployee(const QJsonObject& employee) {
        const QString name = employee.value(QLatin1String("name")).toString();
        const QString status = employee.value(QLatin1String("workStatus")).toString();
        // The accessible name is still empty on the constructor's call, so a card is measured even
        // when its employee has neither name nor status and both comparisons already hold.
        if (name == m_name && status == m_status && !accessibleName().isEmpty())
            return;
        m_name = name;
        m_status = status;
        setAccessibleName(m_name);
        setAccessibleDescription(StatusPill::employeeLabel(m_status));
        // Measured once here, not at each of the layout's many questions (40 chips made at the first answer
        // were measured over and over in the same frame).
        QFont nameFont = ThemeData::font(TextRole::LabelLarge);
        nameFont.setWeight(QFont::DemiBold);
        const int pill = StatusPill::sizeFor(StatusPill::employeeLabel(m_status), false).width();
        // 12 left margin, 32 circle and 10 gap put the text at x = 54, where paintEvent() draws
        // it; 16 is left on the right. A name of 100 and a pill of 80 give a hint of 54 + 100 + 16
        // = 170 and a least width of 54 + 80 + 16 = 150. Change these numbers together with those
        // in paintEvent().
        m_hint = {12 + 32 + 10 + qMax(QFontMetrics(nameFont).horizontalAdvance(m_name), pill) + 16, 64};
        m_leastHint = {12 + 32 + 10 + pill + 16, 64};
        // The layout may have kept the old hints, so it has to be told that they changed; update()
        // alone would repaint at the old width.
        updateGeometry();
        update();
    }

    QSize sizeHint() const override { return m_hint; }
    // The status pill is never cut; the name gives way (whole in the tooltip).
    QSize minimumSizeHint() const override { return m_leastHint; }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = ThemeScope::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Forty chips of a few widths: their frames and circles are drawn from pictures made once.
        paint::drawBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5),
                       {.radius = theme.radii.box, .fill = theme.colors.surfaceContainerLowest, .border = theme.colors.outlineVariant});
        const QColor colour = StatusColors::employee(m_status);
        const QRectF circle(12, height() / 2.0 - 16, 32, 32);
        paint::drawBox(p, circle, {.fill = tokens::withOpacity(colour, 0.15), .ellipse = true});
        QFont initial = ThemeData::font(TextRole::TitleSmall);
        initial.setBold(true);
        p.setFont(initial);
        p.setPen(colour);
        p.drawText(circle, Qt::AlignCenter, m_name.left(1).toUpper());
        QFont nameFont = ThemeData::font(TextRole::LabelLarge);
        nameFont.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(nameFont);
        const QString label = StatusPill::employeeLabel(m_status);
        const QSize pill = StatusPill::sizeFor(label, false);
        // Name, gap of 2 and pill are centred as one block: with a name line of 20 and a pill of
        // 22 the block is 44 high and starts at (64 - 44) / 2 = 10.
        const int block = metrics.height() + 2 + pill.height();
        const int top = (height() - block) / 2;
        p.setFont(nameFont);
        p.setPen(theme.colors.onSurface);
        // 62 is the text's left edge at 54 plus 8 kept free on the right. At the full hint of 170
        // a name of 100 has 108 to fit in; at the least width of 150 it has 88 and is cut with an
        // ellipsis.
        const QString name = metrics.elidedText(m_name, Qt::ElideRight, width() - 62);
        // Whether the name is cut is known only here, at the painted width. A clickable card keeps
        // the tooltip that says what a press does, so its name is not offered there.
        if (!m_clickable)
            setToolTip(name == m_name ? QString() : m_name);
        p.drawText(QRect(54, top, width() - 54 - 8, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
        StatusPill::paint(p, QPointF(54, top + metrics.height() + 2), label, colour);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is dragged off the card and released outside does nothing, as with an
        // ordinary button.
        if (m_clickable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (m_clickable && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return)) {
            m_onClick();
            return;
        }
        // Other keys go on to the base class, which leaves them unaccepted so that a parent can
        // handle them.
        QWidget::keyPressEvent(event);
    }

private:
    QString m_name;
    QString m_status;
    QSize m_hint;
    QSize m_leastHint;
    std::function<void()> m_onClick;
    bool m_clickable;
};

}  // namespace

const QList<std::pair<QString, QString>>& StaffStrip::menuItems() {
    // Built on the first call and shared afterwards, which is why a reference can be returned. The
    // part after the colon is the number of minutes that choose() reads.
    static const QList<std::pair<QString, QString>> items{
        {QStringLiteral("Available"), QStringLiteral("available")},
        {QStringLiteral("Break 15 min"), QStringLiteral("on_break:15")},
        {QStringLiteral("Break 30 min"), QStringLiteral("on_break:30")},
        {QStringLiteral("Unavailable 1 hour"), QStringLiteral("unavailable:60")},
        {QStringLiteral("Shift ended"), QStringLiteral("off_shift")},
    };
    return items;
}

StaffStrip::StaffStrip(MayChange mayChange, Change change, QWidget* parent)
    : QWidget(parent), m_mayChange(std::move(mayChange)), m_change(std::move(change)) {
    setObjectName(QStringLiteral("staffStrip"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

// `force` skips both shortcuts. It is needed when the answer of m_mayChange has changed, because
// that is asked for a card only while the card is being built.
void StaffStrip::setEmployees(const QList<QJsonObject>& employees, std::optional<qint64> ownId, bool force) {
    // m_built tells "nothing shown yet" from "an empty list is shown": without it a first call
    // with no employees would equal the empty m_employees and the note for an empty branch would
    // not be made.
    if (m_built && !force && employees == m_employees && ownId == m_ownId)
        return;
    // The same people in the same order (a status changed): their cards change in place. Building the
    // strip again costs a poll some 20 ms of widgets on a branch of 40.
    if (m_built && !force && ownId == m_ownId && !m_cards.isEmpty() && employees.size() == m_cards.size()) {
        bool same = true;
        // The order counts too: ids 4, 7 against cards 7, 4 fail at the first place and the strip
        // is built again. An id that cannot be read is compared as -1, the value its card was
        // stored under.
        for (int i = 0; i < employees.size() && same; ++i)
            same = json::id(employees[i].value(QLatin1String("id"))).value_or(-1) == m_cards[i].first;
        if (same) {
            // The cast holds because m_cards is filled in one place, below, and with StaffCard
            // objects.
            for (int i = 0; i < employees.size(); ++i)
                static_cast<StaffCard*>(m_cards[i].second)->showEmployee(employees[i]);
            m_employees = employees;
            return;
        }
    }
    m_built = true;
    m_employees = employees;
    m_ownId = ownId;
    // The stored pointers lead into m_content, so they are dropped before it is deleted. The
    // status menu is a child of the strip itself and is not deleted with the content.
    m_cards.clear();
    delete m_content;
    const ThemeData& theme = ThemeScope::of(this);
    if (employees.isEmpty()) {
        auto* card = new QFrame(this);
        card->setProperty("card", true);
        auto* row = new QHBoxLayout(card);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(10);
        auto* icon = new QLabel(card);
        icon->setPixmap(Icons::pixmap(QStringLiteral("info"), theme.colors.onSurfaceVariant, 20, false,
                                      devicePixelRatioF()));
        row->addWidget(icon);
        auto* text = new QLabel(emptyText, card);
        text->setObjectName(QStringLiteral("staffStripEmpty"));
        text->setProperty("tone", QStringLiteral("muted"));
        row->addWidget(text, 1);
        m_content = card;
        layout()->addWidget(card);
        return;
    }
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidgetResizable(true);
    // A card's height of 64 plus 10 for the horizontal scroll bar; the height stays the same
    // whether the bar is shown or not.
    scroll->setFixedHeight(64 + 10);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    auto* row = new QWidget(scroll);
    row->setAutoFillBackground(false);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);
    for (const QJsonObject& employee : employees) {
        const qint64 id = json::id(employee.value(QLatin1String("id"))).value_or(-1);
        const bool may = m_mayChange && m_mayChange(id);
        const QString tooltip = ownId && *ownId == id ? QStringLiteral("Change your status")
                                                      : QStringLiteral("Change status (manager override)");
        auto* card = new StaffCard(employee, may, tooltip, [this, id] { openMenu(id); }, row);
        rowLayout->addWidget(card);
        m_cards.append({id, card});
    }
    // The stretch takes the spare width, so a few cards stay at the left instead of being spread
    // over the row.
    rowLayout->addStretch(1);
    scroll->setWidget(row);
    scroll->viewport()->setAutoFillBackground(false);
    row->setAutoFillBackground(false);
    m_content = scroll;
    layout()->addWidget(scroll);
}

QWidget* StaffStrip::card(qint64 employeeId) const {
    for (const auto& [id, card] : m_cards)
        if (id == employeeId)
            return card;
    return nullptr;
}

// The permission is asked again here, since it may have changed after the card was built and tests
// or other callers can come in without a click. The menu is returned while still open: popup()
// does not wait for a choice.
QMenu* StaffStrip::openMenu(qint64 employeeId) {
    QWidget* anchor = card(employeeId);
    if (!anchor || !m_mayChange || !m_mayChange(employeeId))
        return nullptr;
    // One menu at a time. m_menu is a QPointer, so it is null after this and deleting a null one
    // is harmless.
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("statusMenu"));
    for (const auto& [label, value] : menuItems()) {
        QAction* action = m_menu->addAction(label);
        connect(action, &QAction::triggered, this, [this, employeeId, status = value] { choose(employeeId, status); });
    }
    m_menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    return m_menu;
}

void StaffStrip::choose(qint64 employeeId, const QString& value) {
    // "on_break:15" gives the status "on_break" and 15 minutes; "off_shift" has no colon and gives
    // no minutes. A second part that is not a whole number also leaves the minutes empty, which
    // differs from sending 0.
    const QStringList parts = value.split(QLatin1Char(':'));
    std::optional<int> minutes;
    if (parts.size() > 1) {
        bool ok = false;
        const int n = parts[1].toInt(&ok);
        if (ok)
            minutes = n;
    }
    if (m_change)
        m_change(employeeId, parts[0], minutes);
}

}  // namespace tavimo
