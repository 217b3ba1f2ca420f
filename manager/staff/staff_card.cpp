/*
 * Draws one employee as a fixed-width card and turns clicks and keys into signals. The constructor
 * lays out everything from the employee record once, with the text worked out by the static
 * helpers. The options decide what responds: editable makes the whole card clickable and
 * focusable, attendance adds the menu button. The card sends no request and does not update
 * itself; the owner handles editRequested and clockRequested and builds new cards from fresh data.
 */
#include "manager/staff/staff_card.h"

#include "format/format.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/icons.h"
#include "widgets/paint_util.h"
#include "widgets/salon_avatar.h"
#include "widgets/status_pill.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavimo {

// The fallback is for a missing or null designation; an empty string is kept as it is. A
// designation of "Colourist" with a login gives "Colourist · Staff mode".
QString StaffCard::secondLine(const QJsonObject& employee) {
    const QJsonValue designation = employee.value(QStringLiteral("designation"));
    QString line = designation.isString() ? designation.toString() : QStringLiteral("Stylist");
    if (employee.value(QStringLiteral("hasLogin")).toBool())
        line += QStringLiteral(" · Staff mode");
    return line;
}

// Five shifts, a commission of 12.5 and home visits give "5 shifts a week · 12.5% commission ·
// home visits". An empty or missing shift list means the employee works the opening hours.
QString StaffCard::footer(const QJsonObject& employee) {
    const qsizetype shifts = employee.value(QStringLiteral("shifts")).toArray().size();
    QString text = shifts == 0 ? QStringLiteral("Works opening hours") : QString::number(shifts) + QStringLiteral(" shifts a week");
    const QJsonValue commission = employee.value(QStringLiteral("commissionPercent"));
    // Shown as the service sends it; a number is written out rather than dropped.
    const QString percent = commission.isDouble() ? QString::number(commission.toDouble()) : commission.toString();
    text += QStringLiteral(" · ") + percent + QStringLiteral("% commission");
    if (employee.value(QStringLiteral("homeService")).toBool())
        text += QStringLiteral(" · home visits");
    return text;
}

// Any status other than "off_shift", a missing one included, offers the check-out.
bool StaffCard::offersCheckIn(const QJsonObject& employee) {
    return employee.value(QStringLiteral("workStatus")).toString() == QStringLiteral("off_shift");
}

// serviceNames maps service ids to names and is used only while the card is built; the employee
// record is copied, because the signals send it later.
StaffCard::StaffCard(const QJsonObject& employee, const QHash<qint64, QString>& serviceNames, Options options,
                     QWidget* parent)
    : QFrame(parent), m_employee(employee), m_options(options) {
    const QString name = employee.value(QStringLiteral("name")).toString();
    setObjectName(QStringLiteral("staffCard"));
    setAccessibleName(name);
    setFixedWidth(width);
    setAttribute(Qt::WA_Hover);
    // A card that cannot be edited takes no focus, so Tab passes over it and keyPressEvent has
    // nothing to do.
    if (options.editable) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    const ThemeData& theme = ThemeScope::of(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(new SalonAvatar(name, {}, {}, 40, false, this), 0, Qt::AlignTop);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    auto* title = new QLabel(name, this);
    title->setObjectName(QStringLiteral("name"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(ThemeData::font(TextRole::TitleMedium));
    who->addWidget(title);
    auto* second = new QLabel(secondLine(employee), this);
    second->setObjectName(QStringLiteral("secondLine"));
    second->setTextFormat(Qt::PlainText);
    second->setFont(ThemeData::font(TextRole::BodySmall));
    second->setProperty("tone", QStringLiteral("muted"));
    who->addWidget(second);
    top->addLayout(who, 1);
    if (options.attendance) {
        m_menu = new QToolButton(this);
        m_menu->setObjectName(QStringLiteral("attendanceMenu"));
        m_menu->setToolTip(QStringLiteral("Attendance"));
        m_menu->setAccessibleName(QStringLiteral("Attendance"));
        m_menu->setIcon(Icons::icon(QStringLiteral("more_vert"), theme.colors.onSurfaceVariant, 18));
        m_menu->setAutoRaise(true);
        // Opens the menu at the button's lower left corner, in screen coordinates. menu() cannot
        // be null here, since the button exists only with attendance on.
        connect(m_menu, &QToolButton::clicked, this,
                [this] { menu()->popup(m_menu->mapToGlobal(QPoint(0, m_menu->height()))); });
        top->addWidget(m_menu, 0, Qt::AlignTop);
    }
    column->addLayout(top);

    column->addSpacing(8);
    auto* pill = StatusPill::employee(employee.value(QStringLiteral("workStatus")).toString(), this);
    pill->setObjectName(QStringLiteral("workStatus"));
    column->addWidget(pill, 0, Qt::AlignLeft);

    const QJsonArray services = employee.value(QStringLiteral("services")).toArray();
    if (!services.isEmpty()) {
        column->addSpacing(12);
        auto* chips = new QWidget(this);
        auto* flow = new FlowLayout(chips, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        // The card's inner width: 340 less the two side margins of 16 leaves 308 for the chips to
        // wrap in.
        flow->setPreferredWidth(width - 32);
        for (const QJsonValue& entry : services) {
            const qint64 id = entry.toObject().value(QStringLiteral("serviceId")).toInteger(-1);
            // A service id without an entry in the map shows as "?" rather than dropping the chip.
            auto* chip = new Chip(serviceNames.value(id, QStringLiteral("?")), chips, QStringLiteral("serviceChip"), false);
            // The style's compact chip rule: a style sheet of its own per chip costs a parse and a polish each.
            chip->setProperty("compact", true);
            chip->setFocusPolicy(Qt::NoFocus);
            // Clicks pass through the chips to the card, so pressing one edits the employee like
            // the rest of the card.
            chip->setAttribute(Qt::WA_TransparentForMouseEvents);
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }

    column->addSpacing(12);
    auto* foot = new QLabel(footer(employee), this);
    foot->setObjectName(QStringLiteral("footer"));
    foot->setTextFormat(Qt::PlainText);
    foot->setWordWrap(true);
    foot->setFont(ThemeData::font(TextRole::LabelSmall));
    foot->setProperty("tone", QStringLiteral("muted"));
    column->addWidget(foot);
}

// Returns the same menu on later calls, or null without attendance. The choice between check in
// and check out is made on the first call, which holds because the card's record does not change
// afterwards.
QMenu* StaffCard::menu() {
    if (m_popup || !m_options.attendance)
        return m_popup;
    // A pop-up of its own (not the button's menu mode, which runs a nested event loop), made when first
    // asked for: a page of many cards would otherwise build a menu for each.
    m_popup = new QMenu(this);
    const bool in = offersCheckIn(m_employee);
    QAction* action = m_popup->addAction(Icons::icon(in ? QStringLiteral("login") : QStringLiteral("logout"),
                                                     ThemeScope::of(this).colors.onSurface, 18),
                                         in ? QStringLiteral("Check in now") : QStringLiteral("Check out now"));
    connect(action, &QAction::triggered, this, [this, in] { emit clockRequested(m_employee, in); });
    return m_popup;
}

// Acts on release, so dragging off the card before letting go cancels. The menu button accepts its
// own mouse events and does not start an edit. The base class is called after the signal, so a
// handler must not delete the card directly.
void StaffCard::mouseReleaseEvent(QMouseEvent* event) {
    if (m_options.editable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit editRequested(m_employee);
    QFrame::mouseReleaseEvent(event);
}

void StaffCard::keyPressEvent(QKeyEvent* event) {
    if (m_options.editable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                               event->key() == Qt::Key_Space)) {
        emit editRequested(m_employee);
        // The key counts as handled and goes no further; other keys go to the base class.
        return;
    }
    QFrame::keyPressEvent(event);
}

void StaffCard::enterEvent(QEnterEvent* event) {
    // Only an editable card is tinted under the pointer, as the others do nothing when clicked.
    m_hover = m_options.editable;
    update();
    QFrame::enterEvent(event);
}

void StaffCard::leaveEvent(QEvent* event) {
    m_hover = false;
    update();
    QFrame::leaveEvent(event);
}

void StaffCard::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1 wide and centred on its path, so the box is inset by half of that. On a card
    // 340 wide the path runs from 0.5 to 339.5 and the line stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = theme.colors.surface;
    if (m_hover)
        fill = tokens::over(theme.colors.primary, 0.05, fill);
    // The border takes the primary colour with keyboard focus, which is the card's only focus
    // mark.
    painter.setPen(QPen(hasFocus() ? theme.colors.primary : theme.colors.outline, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, theme.radii.card, theme.radii.card);
}

}  // namespace tavimo
