/*
 * Keeps a row of checkable buttons in step with one index, m_current, which is -1 while nothing is
 * selected. Clicks, keys and setValue all end in select, which stores the index and calls refresh
 * to write it to the buttons; only the user's routes emit changed. Options and buttons are
 * parallel lists filled in the constructor, so one index serves both.
 */
#include "widgets/segmented_choice.h"

#include "theme/theme_scope.h"
#include "widgets/icons.h"
#include "widgets/plain_text.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>

namespace tavimo {

namespace {
constexpr int kIcon = 18;
}

SegmentedChoice::SegmentedChoice(QList<Option> options, const QString& value, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const int n = int(m_options.size());
    for (int i = 0; i < n; ++i) {
        const Option& option = m_options[i];
        auto* button = new QPushButton(escapeMnemonics(option.label), this);
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setAccessibleName(option.label);
        button->setObjectName(QStringLiteral("segment.") + option.value);
        // A lone option is tested first, since it is both first and last. Three options give
        // first, middle, last; two give first and last.
        button->setProperty("segment", n == 1       ? QStringLiteral("only")
                                       : i == 0     ? QStringLiteral("first")
                                       : i == n - 1 ? QStringLiteral("last")
                                                    : QStringLiteral("middle"));
        if (!option.icon.isEmpty())
            button->setIconSize(QSize(kIcon, kIcon));
        // Key presses go to the focused button, so the row has to filter its buttons to see them.
        button->installEventFilter(this);
        connect(button, &QPushButton::clicked, this, [this, i] { select(i, true); });
        row->addWidget(button);
        m_buttons << button;
    }
    setValue(value);
}

QString SegmentedChoice::value() const { return m_current >= 0 ? m_options[m_current].value : QString(); }

// With duplicate values the first match wins. Without a match, -1 reaches select and clears the
// selection.
void SegmentedChoice::setValue(const QString& value) {
    int found = -1;
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].value == value) {
            found = i;
            break;
        }
    select(found, false);
}

void SegmentedChoice::setOptionEnabled(const QString& value, bool enabled) {
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options[i].value == value)
            m_buttons[i]->setEnabled(enabled);
    // While nothing is selected the tab stop is the first enabled button, which this change may
    // have moved.
    refresh();
}

void SegmentedChoice::select(int index, bool byUser) {
    // A disabled target leaves the selection as it is, also when it comes from setValue; -1 skips
    // this test, so clearing works.
    if (index >= 0 && !m_buttons[index]->isEnabled())
        index = m_current;
    const bool moved = index != m_current;
    m_current = index;
    // Needed even when the index has not moved: a click on the selected button has just unchecked
    // it, and this checks it again. It also runs before the signal, so a listener finds the
    // buttons up to date.
    refresh();
    if (byUser && index >= 0)
        m_buttons[index]->setFocus(Qt::OtherFocusReason);
    if (byUser && moved && index >= 0)
        emit changed(m_options[index].value);
}

// Walks from the neighbour of `from` to the first enabled button, without wrapping. With option 1
// of three disabled, step(0, 1) lands on 2. Home starts at -1 and End at the count, one place
// outside the row, so the outermost buttons are tested too.
void SegmentedChoice::step(int from, int direction) {
    for (int i = from + direction; i >= 0 && i < m_buttons.size(); i += direction)
        if (m_buttons[i]->isEnabled()) {
            select(i, true);
            return;
        }
}

void SegmentedChoice::refresh() {
    const ThemeData& theme = ThemeScope::of(this);
    int tabStop = m_current;
    if (tabStop < 0)
        for (int i = 0; i < m_buttons.size() && tabStop < 0; ++i)
            if (m_buttons[i]->isEnabled())
                tabStop = i;
    for (int i = 0; i < m_buttons.size(); ++i) {
        QPushButton* button = m_buttons[i];
        // setChecked would otherwise emit the button's toggled signal for a change that is only a
        // redraw of m_current.
        const QSignalBlocker block(button);
        button->setChecked(i == m_current);
        // One stop in the tab chain: the selected option; the arrows move within the row.
        button->setFocusPolicy(i == tabStop ? Qt::StrongFocus : Qt::ClickFocus);
        const QString& icon = m_options[i].icon;
        if (!icon.isEmpty()) {
            const bool on = i == m_current;
            button->setIcon(Icons::icon(icon, on ? theme.colors.onPrimaryContainer : theme.colors.onSurface, kIcon, on));
        }
    }
}

bool SegmentedChoice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int index = int(m_buttons.indexOf(static_cast<QPushButton*>(watched)));
        auto* key = static_cast<QKeyEvent*>(event);
        if (index >= 0 && key->modifiers() == Qt::NoModifier) {
            switch (key->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                // In a right-to-left layout the next option lies to the left, so Left steps by 1
                // there; Up steps by -1 in both directions.
                step(index, layoutDirection() == Qt::RightToLeft && key->key() == Qt::Key_Left ? 1 : -1);
                return true;
            case Qt::Key_Right:
            case Qt::Key_Down:
                step(index, layoutDirection() == Qt::RightToLeft && key->key() == Qt::Key_Right ? -1 : 1);
                return true;
            case Qt::Key_Home:
                step(-1, 1);
                return true;
            case Qt::Key_End:
                step(int(m_buttons.size()), -1);
                return true;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SegmentedChoice::event(QEvent* event) {
    // Screens make their choices before they join a window: the icons' colours are drawn again once the
    // widget is polished inside its scope (its theme known), and at every theme change after.
    if (event->type() == ThemeScope::changeEvent() || event->type() == QEvent::Polish)
        refresh();
    return QWidget::event(event);
}

}  // namespace tavimo
