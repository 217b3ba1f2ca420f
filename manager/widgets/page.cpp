#include "manager/widgets/page.h"

#include "manager/widgets/list_table.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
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

    auto* header = m_header = new QBoxLayout(QBoxLayout::LeftToRight);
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
    m_actionBar = new QWidget(this);
    m_actionBar->setObjectName(QStringLiteral("headerActions"));
    m_actions = new QHBoxLayout(m_actionBar);
    m_actions->setContentsMargins(0, 0, 0, 0);
    m_actions->setSpacing(0);
    header->addWidget(m_actionBar, 0, Qt::AlignRight | Qt::AlignVCenter);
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
        holdAction(action);
    // The kept actions are in new holders by now; the old ones go with what is left in them.
    for (QWidget* holder : std::as_const(oldHolders)) {
        holder->hide();
        holder->deleteLater();
    }
    updateActions();
    placeActions();
}

void PageScaffold::addHeaderAction(QWidget* action) {
    holdAction(action);
    updateActions();
    placeActions();
}

void PageScaffold::holdAction(QWidget* action) {
    if (!action)
        return;
    // Each action sits in a holder of its own, so the scaffold can disable it while the page loads
    // without losing whether the page itself had it enabled.
    auto* holder = new QWidget(m_actionBar);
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
}

void PageScaffold::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeActions();
}

void PageScaffold::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeActions();  // its first resize comes before it counts as visible
}

void PageScaffold::placeActions() {
    // The actions beside the title while they fit there whole (a title, and a subtitle wrapped to a
    // narrow column); in a smaller window they go on a line of their own under it, so no action (a
    // date range, a search box) is squeezed below what it shows.
    // A page still being made has no width of its own yet: it places them when it is shown, rather than
    // measuring every action, each polished for it, at each one it is given.
    if (!isVisible())
        return;
    constexpr int subtitleLeast = 140;
    int texts = m_title->sizeHint().width();
    if (m_subtitle->isVisibleTo(this))
        texts = std::max(texts, subtitleLeast);
    const int room = width() - 2 * margin;
    const bool beside = texts + m_actionBar->sizeHint().width() <= room;
    const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_header->direction() == direction)
        return;
    m_header->setDirection(direction);
    m_header->setSpacing(beside ? 0 : headerGap / 2);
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
    // In a page's header (holder, action bar, page): the page disables it while its data loads.
    QWidget* holder = button->parentWidget();
    if (holder && holder->objectName() == QLatin1String("headerActionHolder"))
        for (QWidget* up = holder->parentWidget(); up; up = up->parentWidget())
            if (auto* page = dynamic_cast<PageScaffold*>(up)) {
                page->followLoader(page->followedLoader());
                break;
            }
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

namespace {

constexpr int kNameFloor = 64;  // what a column of names keeps, gap included, before numbers give way

// Spreads `width` less the insets over the columns by their weights; then columns of numbers get at least
// their minimum (and the gap after them) from the columns without one (names), in proportion to their
// shares, down to a little of each. Only a row too narrow even for that cuts the numbers, all alike.
QList<int> spread(const QList<int>& weights, const QList<int>& minimums, const QList<int>& floors, int inset,
                  int width) {
    QList<int> out;
    const int n = int(weights.size());
    if (n == 0)
        return out;
    const auto minimum = [&](int i) { return i < minimums.size() ? minimums[i] : 0; };
    const auto floorOf = [&](int i) { return std::max(kNameFloor, i < floors.size() ? floors[i] : 0); };
    const int left = inset;
    const int span = std::max(0, width - 2 * inset);
    qint64 total = 0;
    for (int w : weights)
        total += w;
    qint64 running = 0;
    out.reserve(n + 1);
    out.append(left);
    for (int i = 0; i < n; ++i) {
        running += total > 0 ? weights[i] : 1;
        const qint64 whole = total > 0 ? total : n;
        // Rounding the running sum (not each width) makes the widths add up to the span exactly.
        out.append(left + int((running * span + whole / 2) / whole));
    }
    if (minimums.isEmpty())
        return out;
    QList<int> widths;
    for (int i = 0; i < n; ++i)
        widths.append(out[i + 1] - out[i]);
    const auto least = [&](int i) { return minimum(i) > 0 ? minimum(i) + (i + 1 < n ? ColumnWeights::gap : 0) : 0; };
    qint64 needed = 0;
    for (int i = 0; i < n; ++i)
        if (least(i) > widths[i]) {
            needed += least(i) - widths[i];
            widths[i] = least(i);
        }
    qint64 spare = 0;
    for (int i = 0; i < n; ++i)
        if (minimum(i) <= 0)
            spare += std::max(0, widths[i] - std::min(widths[i], floorOf(i)));
    const qint64 fromNames = std::min(needed, spare);
    if (fromNames > 0) {
        qint64 given = 0;
        int lastName = -1;
        for (int i = 0; i < n; ++i) {
            if (minimum(i) > 0)
                continue;
            const int room = std::max(0, widths[i] - std::min(widths[i], floorOf(i)));
            const int cut = int(room * fromNames / spare);
            widths[i] -= cut;
            given += cut;
            if (room > 0)
                lastName = i;
        }
        if (lastName >= 0)
            widths[lastName] -= int(fromNames - given);
    }
    // Then the columns of numbers wider than they need give their surplus.
    qint64 surplus = 0;
    for (int i = 0; i < n; ++i)
        if (minimum(i) > 0)
            surplus += std::max(0, widths[i] - least(i));
    const qint64 fromNumbers = std::min(needed - fromNames, surplus);
    if (fromNumbers > 0) {
        qint64 given = 0;
        for (int i = 0; i < n; ++i) {
            const int room = minimum(i) > 0 ? std::max(0, widths[i] - least(i)) : 0;
            const int cut = int(room * fromNumbers / surplus);
            widths[i] -= cut;
            given += cut;
        }
        // The rounding's rest, a pixel or a few, from the columns that still have room above their least
        // (all of it from one column could take it below its own).
        for (int i = n - 1; i >= 0 && given < fromNumbers; --i) {
            const int room = minimum(i) > 0 ? std::max(0, widths[i] - least(i)) : 0;
            const int cut = int(std::min<qint64>(room, fromNumbers - given));
            widths[i] -= cut;
            given += cut;
        }
    }
    if (const qint64 over = needed - fromNames - fromNumbers; over > 0) {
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

}  // namespace

QList<int> ColumnWeights::edges(int width) const {
    if (!folds(width))
        return spread(m_weights, m_minimums, floorsWithGaps(), m_inset, width);
    // A folded column gives its share and its least width to the column it is drawn under.
    QList<int> weights = m_weights;
    QList<int> minimums;
    for (int i = 0; i < count(); ++i)
        minimums.append(minimum(i));
    for (int i = 0; i < count(); ++i)
        if (const int under = foldedUnder(i); under >= 0) {
            weights[under] += weights[i];
            weights[i] = 0;
            // A name with a column folded under it keeps its own floor too.
            minimums[under] = std::max({minimums[under], minimums[i], minimums[under] > 0 ? 0 : nameFloor(under) + 2});
            minimums[i] = 0;
        }
    return spread(weights, minimums, floorsWithGaps(), m_inset, width);
}

void ColumnWeights::setFold(int column, int under) {
    if (column < 0 || column >= count() || under < 0 || under >= count() || under == column)
        return;
    while (m_folds.size() < count())
        m_folds.append(-1);
    m_folds[column] = under;
}

int ColumnWeights::foldedUnder(int column) const {
    return column >= 0 && column < m_folds.size() ? m_folds[column] : -1;
}

int ColumnWeights::minimumWidth() const {
    int width = 2 * m_inset;
    for (int i = 0; i < count(); ++i)
        if (minimum(i) > 0)
            width += minimum(i) + (i + 1 < count() ? gap : 0);
        else if (m_weights[i] > 0)
            width += std::max(kNameFloor, floorsWithGaps().at(i));
    return width;
}

bool ColumnWeights::folds(int width) const {
    return std::any_of(m_folds.begin(), m_folds.end(), [](int under) { return under >= 0; }) &&
           width < minimumWidth();
}

int ColumnWeights::leastAt(int column, int width) const {
    if (!folds(width))
        return minimum(column);
    if (foldedUnder(column) >= 0)
        return 0;
    int least = minimum(column);
    for (int i = 0; i < count(); ++i)
        if (foldedUnder(i) == column)
            least = std::max(least, minimum(i));
    return least;
}

void ColumnWeights::setMinimum(int column, int pixels) {
    if (column < 0 || column >= count())
        return;
    while (m_minimums.size() < count())
        m_minimums.append(0);
    m_minimums[column] = std::max(0, pixels);
}

void ColumnWeights::setNameFloor(int column, int pixels) {
    if (column < 0 || column >= count())
        return;
    while (m_floors.size() < count())
        m_floors.append(0);
    m_floors[column] = std::max(0, pixels);
}

int ColumnWeights::nameFloor(int column) const {
    return column >= 0 && column < m_floors.size() ? m_floors[column] : 0;
}

QList<int> ColumnWeights::floorsWithGaps() const {
    QList<int> out;
    for (int i = 0; i < count(); ++i)
        // 2 px over the measured text: an ellipsis fitted to the pixel may still be cut a letter earlier.
        out.append(nameFloor(i) > 0 ? nameFloor(i) + 2 + (i + 1 < count() ? gap : 0) : 0);
    return out;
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

void TableHeader::followRows(QAbstractScrollArea* rows) {
    if (m_rowsViewport)
        m_rowsViewport->removeEventFilter(this);
    m_rows = rows;
    m_rowsViewport = rows ? rows->viewport() : nullptr;
    if (m_rowsViewport)
        m_rowsViewport->installEventFilter(this);
    update();
}

bool TableHeader::eventFilter(QObject* watched, QEvent* event) {
    if (m_rowsViewport && watched == m_rowsViewport && event->type() == QEvent::Resize)
        update();
    return QWidget::eventFilter(watched, event);
}

int TableHeader::rowWidth() const {
    if (!m_rows)
        return width();
    // The rows' own width (the header spans their scroll bar too), so both fold and split alike.
    const QWidget* rows = m_rows->viewport();
    const int right = rows->mapToGlobal(QPoint(rows->width(), 0)).x() - mapToGlobal(QPoint(0, 0)).x();
    return std::clamp(right, 0, width());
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

QStringList TableHeader::shownLabels() const {
    const QFontMetrics fm(font());
    const QFontMetrics small(ThemeData::font(TextRole::LabelSmall));
    QRect row = rect().adjusted(0, kHeaderPadV, 0, -kHeaderPadV);
    row.setWidth(rowWidth());
    const QList<QRect> cells = m_columns.textCells(row);
    const bool folded = m_columns.folds(row.width());
    QStringList out;
    for (qsizetype i = 0; i < cells.size() && i < m_labels.size(); ++i) {
        const int width = cells[i].width();
        if (width <= 0) {
            out << QString();
            continue;
        }
        // The headings of the columns folded under this one come with it, as their figures do.
        QStringList under;
        for (int c = 0; folded && c < m_columns.count() && c < m_labels.size(); ++c)
            if (m_columns.foldedUnder(c) == i && !m_labels[c].isEmpty())
                under << m_labels[c];
        const QString joined = under.join(QStringLiteral(" / "));
        if (under.isEmpty())
            out << fm.elidedText(m_labels[i], Qt::ElideRight, width);
        else if (const QString both = m_labels[i] + QStringLiteral(" / ") + joined; fm.horizontalAdvance(both) <= width)
            out << both;
        else
            out << small.elidedText(m_labels[i], Qt::ElideRight, width) + QLatin1Char('\n') +
                       small.elidedText(joined, Qt::ElideRight, width);
    }
    return out;
}

void TableHeader::paintEvent(QPaintEvent*) {
    const ThemeData& theme = ThemeScope::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme.colors.surfaceContainer);
    p.drawRoundedRect(QRectF(rect()), kHeaderRadius, kHeaderRadius);

    p.setFont(font());
    p.setPen(theme.colors.onSurfaceVariant);
    QRect row = rect().adjusted(0, kHeaderPadV, 0, -kHeaderPadV);
    row.setWidth(rowWidth());
    const QList<QRect> cells = m_columns.textCells(row);
    const QStringList shown = shownLabels();
    for (qsizetype i = 0; i < cells.size() && i < shown.size(); ++i) {
        const QRect& cell = cells[i];
        if (cell.width() <= 0)
            continue;  // folded under another column
        const Qt::Alignment horizontal = alignment(int(i)) & Qt::AlignHorizontal_Mask;
        const int align = int((horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter);
        const QStringList lines = shown[i].split(QLatin1Char('\n'));
        if (lines.size() == 1) {
            p.drawText(cell, align, lines[0]);
            continue;
        }
        // A folded column's heading under this one's, in a smaller type over the header's height.
        const QFont small = ThemeData::font(TextRole::LabelSmall);
        p.setFont(small);
        const auto [upper, lower] = foldedLines(QRect(cell.left(), 0, cell.width(), height()), small, small);
        p.drawText(upper, align, lines[0]);
        p.drawText(lower, align, lines[1]);
        p.setFont(font());
    }
}

}  // namespace tavimo
