/*
 * Turns the session and the salon's status, as ManagerState reports them, into coloured strips
 * stacked in one vertical layout. refresh() asks applying() for the kinds that hold now, compares
 * them with the list last built and, on a difference, discards the old strips and makes new ones
 * through banner(). The widget does not subscribe to the state, so its owner has to call refresh()
 * after a change. The strips' buttons start coroutines that hold the state through a QPointer and
 * keep failures to themselves.
 */
#include "manager/shell/shell_banners.h"

#include "manager/app_state.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

const QString kSupportText = QStringLiteral(
    "Pendrix Labs support session: you are signed in as the owner. Everything you do here is recorded for the salon.");
const QString kPendingText = QStringLiteral(
    "Your salon is waiting for Pendrix Labs approval. Set everything up now; it appears in the Tavimo app once approved.");
const QString kSuspendedText =
    QStringLiteral("This salon is suspended: you can view records but not make changes. Contact Pendrix Labs.");

// A failed reload leaves the banner as it is; nothing is shown.
QCoro::Task<void> reloadQuietly(QPointer<ManagerState> state) {
    // The pointer is passed by value, so the coroutine has its own guard after the click handler
    // has returned. It is tested once, before the call, and the state is not used after the await.
    if (!state)
        co_return;
    try {
        co_await state->reloadBusiness();
    } catch (...) {
    }
}

// Works like reloadQuietly: the click handler drops the returned task, so an exception has nobody
// to reach and ends here.
QCoro::Task<void> signOutNow(QPointer<ManagerState> state) {
    if (!state)
        co_return;
    try {
        co_await state->signOut();
    } catch (...) {
    }
}

// One full-width strip: the accent colour at a faint tint behind the icon, the text and the button.
class Strip : public QWidget {
public:
    Strip(const QColor& accent, QWidget* parent) : QWidget(parent), m_accent(accent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The tint is stronger on a dark theme, where 10 % of the accent would hardly show. The
        // theme is read at paint time, so a repaint after a theme change picks the right value.
        p.fillRect(rect(), tokens::withOpacity(m_accent, ThemeScope::of(this).isDark() ? 0.18 : 0.10));
        // A one-pixel line on the bottom row, painted over the tint, divides the strip from what
        // lies below it.
        p.fillRect(QRect(0, height() - 1, width(), 1), tokens::withOpacity(m_accent, 0.25));
    }

private:
    QColor m_accent;
};

}  // namespace

ShellBanners::ShellBanners(ManagerState* state, QWidget* parent)
    : QWidget(parent), m_state(state), m_layout(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("banners"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The layout has to exist by now, since refresh() fills it.
    refresh();
}

// The support test is independent of the status, while "pending" and "suspended" test the same
// string, so the result has two entries at most. A support session in a suspended salon gives
// {"support", "suspended"}; any other status adds nothing.
QStringList ShellBanners::applying(const ManagerState& state) {
    QStringList out;
    if (state.isSupportSession())
        out << QStringLiteral("support");
    const QString status = state.businessStatus();
    if (status == QLatin1String("pending"))
        out << QStringLiteral("pending");
    if (status == QLatin1String("suspended"))
        out << QStringLiteral("suspended");
    return out;
}

void ShellBanners::refresh() {
    const QStringList now = m_state ? applying(*m_state) : QStringList();
    // m_shown starts empty, so without m_built a first call with no banners would look unchanged
    // and return before the widget is hidden.
    if (m_built && now == m_shown)
        return;
    m_built = true;
    m_shown = now;
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        // deleteLater() lets a strip outlive the current event, which matters when the refresh
        // comes from a click on that strip's own button. takeAt() hands over the layout item,
        // which does not own the widget, so the item is deleted separately.
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    for (const QString& kind : now)
        m_layout->addWidget(banner(kind));
    setVisible(!now.isEmpty());
}

QWidget* ShellBanners::banner(const QString& kind) {
    QColor accent;
    QString icon;
    QString text;
    QString buttonText;
    if (kind == QLatin1String("support")) {
        accent = QColor::fromRgba(tokens::violet);
        icon = QStringLiteral("support_agent");
        text = kSupportText;
        buttonText = QStringLiteral("End session");
    } else if (kind == QLatin1String("pending")) {
        accent = QColor::fromRgba(tokens::warning);
        icon = QStringLiteral("hourglass_top");
        text = kPendingText;
        buttonText = QStringLiteral("Check again");
    } else {
        // The suspended strip sets no button text, and so gets no button further down.
        accent = QColor::fromRgba(tokens::error);
        icon = QStringLiteral("block");
        text = kSuspendedText;
    }
    auto* strip = new Strip(accent, this);
    strip->setObjectName(kind + QStringLiteral("Banner"));
    strip->setAccessibleName(text);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(20, 10, 16, 10);
    row->setSpacing(12);
    auto* mark = new QLabel(strip);
    mark->setPixmap(Icons::pixmap(icon, accent, 22, true, devicePixelRatioF()));
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* label = new QLabel(text, strip);
    label->setObjectName(QStringLiteral("bannerText"));
    label->setWordWrap(true);
    QFont f = ThemeData::font(TextRole::BodyMedium);
    f.setWeight(QFont::Medium);
    label->setFont(f);
    row->addWidget(label, 1);
    if (!buttonText.isEmpty()) {
        auto* button = new QPushButton(buttonText, strip);
        button->setObjectName(kind == QLatin1String("support") ? QStringLiteral("endSession")
                                                               : QStringLiteral("checkAgain"));
        button->setProperty("variant", QStringLiteral("outlined"));
        button->setCursor(Qt::PointingHandCursor);
        // The lambdas capture this copy and not the widget, so a state destroyed in the meantime
        // reads as null in the coroutine.
        QPointer<ManagerState> state = m_state;
        if (kind == QLatin1String("support"))
            connect(button, &QPushButton::clicked, this, [state] { signOutNow(state); });
        else
            connect(button, &QPushButton::clicked, this, [state] { reloadQuietly(state); });
        row->addWidget(button, 0, Qt::AlignVCenter);
    }
    return strip;
}

}  // namespace tavimo
