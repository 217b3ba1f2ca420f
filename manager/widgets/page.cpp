#include "manager/widgets/page.h"

#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QEvent>

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace tavimo {

namespace {
constexpr const char* kOpensFromData = "tavimoOpensFromData";
}  // namespace

PageScaffold::PageScaffold(const QString& title, const QString& subtitle, QWidget* parent) : QWidget(parent) {
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(margin, margin, margin, 0);
    m_column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(0);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("pageTitle"));
    m_title->setFont(ThemeData::font(TextRole::HeadlineSmall));
    m_title->setAccessibleName(title);
    texts->addWidget(m_title);
    m_subtitle = new QLabel(this);
    m_subtitle->setObjectName(QStringLiteral("pageSubtitle"));
    m_subtitle->setFont(ThemeData::font(TextRole::BodyMedium));
    m_subtitle->setProperty("tone", QStringLiteral("muted"));
    m_subtitle->setWordWrap(true);
    texts->addWidget(m_subtitle);
    header->addLayout(texts, 1);
    m_actions = new QHBoxLayout;
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(0);
    header->addLayout(m_actions);
    m_column->addLayout(header);
    m_column->addSpacing(headerGap);
    setSubtitle(subtitle);
}

void PageScaffold::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setAccessibleName(title);
}

void PageScaffold::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void PageScaffold::setHeaderActions(const QList<QWidget*>& actions) {
    for (const QPointer<QWidget>& old : std::as_const(m_actionViews))
        if (old && !actions.contains(old.data())) {
            old->hide();
            old->deleteLater();
        }
    m_actionViews.clear();
    QList<QWidget*> oldHolders;
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        if (item->widget())
            oldHolders << item->widget();
        delete item;
    }
    for (QWidget* action : actions)
        addHeaderAction(action);
    // The kept actions are in new holders by now; the old ones go with what is left in them.
    for (QWidget* holder : std::as_const(oldHolders)) {
        holder->hide();
        holder->deleteLater();
    }
}

void PageScaffold::addHeaderAction(QWidget* action) {
    if (!action)
        return;
    // Each action sits in a holder of its own, so the scaffold can disable it while the page loads
    // without losing whether the page itself had it enabled.
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("headerActionHolder"));
    auto* box = new QHBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    action->setParent(holder);
    box->addWidget(action);
    action->show();
    holder->show();
    connect(action, &QObject::destroyed, holder, &QObject::deleteLater);
    action->installEventFilter(this);
    m_actions->addWidget(holder, 0, Qt::AlignVCenter);
    m_actions->addSpacing(actionGap);
    m_actionViews.append(action);
    updateActions();
}

bool PageScaffold::eventFilter(QObject* watched, QEvent* event) {
    // An action the page hides or shows takes its holder with it.
    if ((event->type() == QEvent::HideToParent || event->type() == QEvent::ShowToParent) && watched->isWidgetType())
        if (auto* action = static_cast<QWidget*>(watched); action->parentWidget() &&
                                                           action->parentWidget()->objectName() == QLatin1String("headerActionHolder"))
            action->parentWidget()->setVisible(event->type() == QEvent::ShowToParent);
    return QWidget::eventFilter(watched, event);
}

void PageScaffold::followLoader(Loader* loader) {
    disconnect(m_loaderViews);
    m_loader = loader;
    if (loader)
        m_loaderViews = connect(loader, &Loader::viewChanged, this, [this] { updateActions(); });
    updateActions();
}

void PageScaffold::updateActions() {
    const bool ready = !m_loader || m_loader->view() == Loader::View::Page;
    for (const QPointer<QWidget>& action : std::as_const(m_actionViews)) {
        if (!action || !action->parentWidget() || action->parentWidget() == this)
            continue;
        // Only what opens something from the page's data; filters and paging stay usable (they also
        // mend a failed load).
        const bool opens = action->property(kOpensFromData).toBool();
        action->parentWidget()->setEnabled(ready || !opens);
    }
}

QList<QWidget*> PageScaffold::headerActions() const {
    QList<QWidget*> out;
    for (const QPointer<QWidget>& view : m_actionViews)
        if (view)
            out.append(view);
    return out;
}

void PageScaffold::setBody(QWidget* body) {
    if (body == m_body)
        return;
    if (m_body) {
        m_column->removeWidget(m_body);
        m_body->hide();
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        body->setParent(this);
        m_column->addWidget(body, 1);
        body->show();
    }
    auto* loader = qobject_cast<Loader*>(body);
    if (!loader && body)
        loader = body->findChild<Loader*>();
    followLoader(loader);
}

namespace {

constexpr const char* kRunning = "tavimoPressRunning";

QCoro::Task<void> runPressed(QPointer<QAbstractButton> button, std::function<QCoro::Task<void>()> action) {
    button->setProperty(kRunning, true);
    const bool wasEnabled = !button->testAttribute(Qt::WA_ForceDisabled);  // its own, not its holder's
    button->setEnabled(false);
    button->setCursor(Qt::BusyCursor);
    // The dialog has opened: the button under the scrim need not look busy any more.
    const auto ready = [button, wasEnabled] {
        if (button && button->cursor().shape() == Qt::BusyCursor) {
            button->unsetCursor();
            button->setEnabled(wasEnabled);
        }
    };
    QPointer<DialogHost> host = DialogHost::of(button);
    QMetaObject::Connection opened;
    if (host)
        opened = QObject::connect(host, &DialogHost::dialogOpened, button, ready);
    try {
        co_await action();
    } catch (...) {
    }
    QObject::disconnect(opened);
    if (!button)
        co_return;
    ready();
    button->setProperty(kRunning, false);
}

}  // namespace

void runOnPress(QAbstractButton* button, std::function<QCoro::Task<void>()> action) {
    if (!button || !action)
        return;
    button->setProperty(kOpensFromData, true);
    if (auto* page = dynamic_cast<PageScaffold*>(button->parentWidget() ? button->parentWidget()->parentWidget() : nullptr))
        page->followLoader(page->followedLoader());
    QObject::connect(button, &QAbstractButton::clicked, button, [button, action] {
        if (!button->property(kRunning).toBool())
            runPressed(button, action);
    });
}

// ---------------------------------------------------------------------------------------------------------

ColumnWeights::ColumnWeights(QList<int> weights, int inset) : m_weights(std::move(weights)), m_inset(std::max(0, inset)) {
    for (int& w : m_weights)
        w = std::max(0, w);
}

QList<int> ColumnWeights::edges(int width) const {
    QList<int> out;
    const int n = count();
    if (n == 0)
        return out;
    const int left = m_inset;
    const int span = std::max(0, width - 2 * m_inset);
    qint64 total = 0;
    for (int w : m_weights)
        total += w;
    qint64 running = 0;
    out.reserve(n + 1);
    out.append(left);
    for (int i = 0; i < n; ++i) {
        running += total > 0 ? m_weights[i] : 1;
        const qint64 whole = total > 0 ? total : n;
        // Rounding the running sum (not each width) makes the widths add up to the span exactly.
        out.append(left + int((running * span + whole / 2) / whole));
    }
    if (m_minimums.isEmpty())
        return out;
    // Columns of numbers get at least their width; the columns without one (names) give it up, in
    // proportion to their shares, down to a little of each. Only a row too narrow even for that cuts
    // the numbers, all alike.
    QList<int> widths;
    for (int i = 0; i < n; ++i)
        widths.append(out[i + 1] - out[i]);
    const auto least = [&](int i) { return minimum(i) > 0 ? minimum(i) + (i + 1 < n ? gap : 0) : 0; };  // text and gap
    qint64 needed = 0;
    for (int i = 0; i < n; ++i)
        if (least(i) > widths[i]) {
            needed += least(i) - widths[i];
            widths[i] = least(i);
        }
    constexpr int nameFloor = 72;
    qint64 spare = 0;
    for (int i = 0; i < n; ++i)
        if (minimum(i) <= 0)
            spare += std::max(0, widths[i] - std::min(widths[i], nameFloor));
    const qint64 fromNames = std::min(needed, spare);
    if (fromNames > 0) {
        qint64 given = 0;
        int lastName = -1;
        for (int i = 0; i < n; ++i) {
            if (minimum(i) > 0)
                continue;
            const int room = std::max(0, widths[i] - std::min(widths[i], nameFloor));
            const int cut = int(room * fromNames / spare);
            widths[i] -= cut;
            given += cut;
            lastName = i;
        }
        if (lastName >= 0)
            widths[lastName] -= int(fromNames - given);
    }
    if (const qint64 over = needed - fromNames; over > 0) {
        qint64 numbers = 0;
        for (int i = 0; i < n; ++i)
            if (minimum(i) > 0)
                numbers += widths[i];
        qint64 taken = 0;
        int lastNumber = -1;
        for (int i = 0; i < n && numbers > 0; ++i) {
            if (minimum(i) <= 0)
                continue;
            const int cut = int(widths[i] * over / numbers);
            widths[i] -= cut;
            taken += cut;
            lastNumber = i;
        }
        if (lastNumber >= 0)
            widths[lastNumber] -= int(over - taken);
    }
    for (int i = 0; i < n; ++i)
        out[i + 1] = out[i] + std::max(0, widths[i]);
    return out;
}

void ColumnWeights::setMinimum(int column, int pixels) {
    if (column < 0 || column >= count())
        return;
    while (m_minimums.size() < count())
        m_minimums.append(0);
    m_minimums[column] = std::max(0, pixels);
}

int ColumnWeights::minimum(int column) const {
    return column >= 0 && column < m_minimums.size() ? m_minimums[column] : 0;
}

QList<QRect> ColumnWeights::cells(const QRect& row) const {
    QList<QRect> out;
    const QList<int> x = edges(row.width());
    for (int i = 0; i + 1 < x.size(); ++i)
        out.append(QRect(row.left() + x[i], row.top(), x[i + 1] - x[i], row.height()));
    return out;
}

QList<QRect> ColumnWeights::textCells(const QRect& row) const {
    QList<QRect> out = cells(row);
    for (int i = 0; i + 1 < out.size(); ++i)
        out[i].setWidth(std::max(0, out[i].width() - gap));
    return out;
}

int ColumnWeights::columnAt(int x, int width) const {
    const QList<int> e = edges(width);
    for (int i = 0; i + 1 < e.size(); ++i)
        if (x >= e[i] && x < e[i + 1])
            return i;
    return -1;
}

// ---------------------------------------------------------------------------------------------------------

namespace {

constexpr int kHeaderPadV = 8;
constexpr qreal kHeaderRadius = 8;

QList<int> weightsFor(const QStringList& labels, const QList<int>& weights) {
    QList<int> out;
    for (qsizetype i = 0; i < labels.size(); ++i)
        out.append(i < weights.size() ? weights[i] : 1);
    return out;
}

}  // namespace

void TableHeader::setColumns(const ColumnWeights& columns) {
    if (columns.count() != m_columns.count())
        return;
    m_columns = columns;
    update();
}

TableHeader::TableHeader(const QStringList& labels, const QList<int>& weights, QWidget* parent)
    : QWidget(parent), m_labels(labels), m_columns(weightsFor(labels, weights)) {
    setFont(ThemeData::font(TextRole::LabelMedium));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Table header"));
    setAccessibleDescription(labels.join(QStringLiteral(", ")));
}

void TableHeader::setAlignment(int column, Qt::Alignment alignment) {
    if (column < 0 || column >= m_labels.size())
        return;
    while (m_alignments.size() <= column)
        m_alignments.append(Qt::AlignLeft);
    m_alignments[column] = alignment;
    update();
}

Qt::Alignment TableHeader::alignment(int column) const {
    return column >= 0 && column < m_alignments.size() ? m_alignments[column] : Qt::AlignLeft;
}

QSize TableHeader::sizeHint() const {
    const QFontMetrics fm(font());
    return QSize(200, fm.height() + 2 * kHeaderPadV);
}

QSize TableHeader::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void TableHeader::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.surfaceContainer);
    p.drawRoundedRect(QRectF(rect()), kHeaderRadius, kHeaderRadius);

    p.setFont(font());
    p.setPen(theme.colors.onSurfaceVariant);
    const QFontMetrics fm(font());
    const QList<QRect> cells = m_columns.textCells(rect().adjusted(0, kHeaderPadV, 0, -kHeaderPadV));
    for (qsizetype i = 0; i < cells.size() && i < m_labels.size(); ++i) {
        const QRect& cell = cells[i];
        const QString text = fm.elidedText(m_labels[i], Qt::ElideRight, cell.width());
        const Qt::Alignment horizontal = alignment(int(i)) & Qt::AlignHorizontal_Mask;
        p.drawText(cell, int((horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter), text);
    }
}

}  // namespace tavimo
