// Every side-bar page, every settings tab and the dialogs the pages open, with the demo salon, in the
// smallest window the program allows (1100 × 680): a dialog's title and actions in view, every enabled
// button and input either shown or inside a scroll area that scrolls to it, no amount, phone, date or
// count cut short, no two neighbouring views drawn over each other; the lists with views of their own show,
// after a scroll, what a fresh paint draws (their viewports paint their ground). Then the habits of hands: the wheel
// over a drop-down that has no focus, Enter in a one-field dialog, a reload that keeps the list's place,
// and two quick presses.

#include "desktop/window_frame.h"
#include "manager/app_state.h"
#include "manager/catalogue/products_screen.h"
#include "manager/front_desk/billing/new_invoice_dialog.h"
#include "manager/front_desk/queue/queue_screen.h"
#include "manager/front_desk/walk_in/walk_in_dialog.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_screen.h"
#include "manager/shell/shell.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/page.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/seen.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/plain_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QStackedLayout>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <memory>

using namespace tavimo;
using tavimo::test::run;
using tavimo::test::seenWhole;
using tavimo::test::visiblePart;

namespace {

// Default size and floor at once: initTestCase() raises whatever TAVIMO_WINDOW asks for to at
// least this in each direction, so 800x900 becomes 1100 x 900.
constexpr QSize kSmallest(1100, 680);

// Decides what counts as something the user operates, for unreachable(), actionRow() and the
// tests. The exclusions come before the list of types, because the inner parts of a compound
// widget are buttons and line edits themselves and would pass it. The compound widget itself still
// counts.
bool isControl(const QWidget* w) {
    // A QScrollBar is a QAbstractSlider, so without this first test it would be taken for a
    // control by the last line.
    if (qobject_cast<const QScrollBar*>(w))
        return false;
    // A widget without a parent passes through here: qobject_cast of a null pointer gives null.
    if (qobject_cast<const QTabBar*>(w->parentWidget()) || qobject_cast<const QAbstractSpinBox*>(w->parentWidget()) ||
        qobject_cast<const QComboBox*>(w->parentWidget()))
        return false;  // a tab bar's arrows, a spin box's or drop-down's own line edit
    // The whole chain of parents is walked, not just the nearest one, since these parts can sit
    // several levels down: an editor in a list, for instance, is a child of the list's viewport.
    for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
        if (qobject_cast<const QCalendarWidget*>(p) || qobject_cast<const QAbstractItemView*>(p))
            return false;  // the calendar's own parts, editors inside lists
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
           qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
           qobject_cast<const QAbstractSlider*>(w);
}

// Names a widget in a failure message by the text it shows, or by its accessible name where it has
// none or is no button. The class is the nearest one with a meta-object, so a subclass without
// Q_OBJECT is reported under its base class.
QString describe(const QWidget* w) {
    QString text;
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        text = b->text();
    if (text.isEmpty())
        text = w->accessibleName();
    return QStringLiteral("%1 \"%2\" (%3)").arg(QString::fromLatin1(w->metaObject()->className()), text, w->objectName());
}

// The enabled controls under `root` that the user can neither see nor scroll to.
QStringList unreachable(QWidget* root) {
    // Each control that is not wholly shown is scrolled to for real and looked at again, so nested
    // scroll areas and their limits are taken as they behave, not computed. Disabled and hidden
    // widgets are left out, as the user has no use for them at that moment.
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || !w->isEnabled() || !isControl(w) || seenWhole(w))
            continue;
        // The bars of each scroll area from the control up to the window are noted, also those
        // outside `root`, because bringing one control into view may move several nested areas.
        QList<std::pair<QScrollBar*, int>> bars;
        for (QWidget* p = w->parentWidget(); p && p != root->window(); p = p->parentWidget())
            if (auto* area = qobject_cast<QAbstractScrollArea*>(p))
                for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()})
                    bars << std::pair{bar, bar->value()};
        ensureVisibleInScrollAreas(w);
        // With TAVIMO_DEBUG_REACH set, the sizes of the control and its parents up to the window
        // are printed, which shows the level at which the room is lost. The -1 stands for a widget
        // whose height does not depend on its width.
        if (!seenWhole(w) && qEnvironmentVariableIsSet("TAVIMO_DEBUG_REACH"))
            for (QWidget* p = w; p && p != root->window(); p = p->parentWidget())
                qWarning() << p->metaObject()->className() << p->objectName() << p->geometry() << p->minimumSizeHint()
                           << (p->hasHeightForWidth() ? p->heightForWidth(p->width()) : -1) << p->sizeHint();
        if (!seenWhole(w))
            out << describe(w) + QStringLiteral(" %1x%2").arg(w->width()).arg(w->height()) + QStringLiteral(" seen at ") +
                       QStringLiteral("%1,%2 %3x%4").arg(visiblePart(w).x()).arg(visiblePart(w).y())
                           .arg(visiblePart(w).width()).arg(visiblePart(w).height());
        // Put back before the next control is tried, so that each is judged from the same starting
        // view, and the checks and pictures that follow see the page as it was opened.
        for (auto [bar, value] : bars)
            bar->setValue(value);
    }
    return out;
}

// The text of `label` (`advance` wide) reaches beyond the right edge of the scroll area it sits in, which
// cannot scroll sideways: under its vertical scroll bar, or cut where the bar would be.
bool underScrollBar(const QLabel* label, int advance) {
    // Goes up to the nearest scroll area that holds the label in its viewport, and lets that one
    // decide. An area whose viewport does not hold the label, such as one with the label beside
    // its rows, does not scroll it and is passed over.
    for (const QWidget* p = label->parentWidget(); p; p = p->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(p);
        if (!area || !area->viewport()->isAncestorOf(label))
            continue;
        if (area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff && area->horizontalScrollBar()->maximum() > 0)
            return false;  // the user can scroll to it
        const QRect inside = label->contentsRect();
        // In a right-to-left layout a label set to the left is drawn at the right;
        // visualAlignment() gives the side the text is really on, which the next lines depend on.
        const Qt::Alignment align = QStyle::visualAlignment(label->layoutDirection(), label->alignment());
        // Where the drawn text ends, in the label's own coordinates. For contents from 0 to 199
        // and a text 80 px wide that is 80 when set left, 200 when set right and 99 + 40 = 139
        // when centred. The label's own right edge would not do: a wide label with a short text
        // may reach under the bar while its text does not.
        int right = inside.left() + advance;
        if (align & Qt::AlignRight)
            right = inside.right() + 1;
        else if (align & Qt::AlignHCenter)
            right = inside.center().x() + advance / 2;
        // One pixel is allowed for rounding: in a viewport 300 px wide a text that ends at 301
        // passes and one that ends at 302 is reported.
        return label->mapTo(area->viewport(), QPoint(right, 0)).x() > area->viewport()->width() + 1;
    }
    return false;
}

// Labels that show a number (an amount, a phone, a date, a count) and do not show all of it.
QStringList cutNumbers(QWidget* root) {
    static const QRegularExpression digit(QStringLiteral("\\d"));
    QStringList out;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // The text() of a rich-text label is its markup, whose digits and width are not those on
        // the screen, and a label with a picture shows no text to measure.
        if (!label->isVisible() || label->textFormat() == Qt::RichText || !label->pixmap().isNull())
            continue;
        if (dynamic_cast<ElidedLabel*>(label))
            continue;  // a name or a free text, which gives way (whole in its tooltip)
        const QString text = label->text();
        // A text with line breaks is left out because the single width measured below would not be
        // that of its longest line.
        if (!text.contains(digit) || text.contains(QLatin1Char('\n')))
            continue;
        // A text shortened before it was given to the label fits its width, so only its ending
        // shows that something is missing.
        const bool ellipsis = text.endsWith(QChar(0x2026)) || text.endsWith(QStringLiteral("..."));
        const int advance = label->fontMetrics().horizontalAdvance(text);
        // A label that wraps can put the rest on another line, so its width proves nothing. For
        // the others, a text 90 px wide passes in 89 px of room and is reported in 88.
        const bool clipped = !label->wordWrap() && label->contentsRect().width() + 1 < advance;
        if (ellipsis || clipped)
            out << QStringLiteral("\"%1\" in %2 px").arg(text).arg(label->contentsRect().width());
        else if (!label->wordWrap() && underScrollBar(label, advance))
            out << QStringLiteral("\"%1\" runs under a scroll bar").arg(text);
    }
    // A button that shows a number (a date range) narrower than it needs.
    for (QPushButton* button : root->findChildren<QPushButton*>())
        if (button->isVisible() && button->text().contains(digit) && button->width() + 1 < button->sizeHint().width())
            out << QStringLiteral("button \"%1\" in %2 px of %3").arg(button->text()).arg(button->width())
                       .arg(button->sizeHint().width());
    return out;
}

// List tables whose rows are too narrow for a column of numbers (the rows are painted: their columns'
// least widths stand for what they show).
QStringList cutColumns(QWidget* root) {
    // Compares each column's share of a row with the least width it asks for. Nothing is read from
    // the painted rows: the header holds both the column weights and the names used in the
    // message.
    QStringList out;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        auto* header = dynamic_cast<TableHeader*>(w);  // it has no meta-object of its own
        if (!header || !header->isVisible())
            continue;
        // The header's width is only the fallback. Where a visible list lies beside it, the list's
        // viewport counts, since a vertical scroll bar can make the rows narrower than the header.
        int width = header->width();
        for (QAbstractItemView* rows : header->parentWidget()->findChildren<QAbstractItemView*>(Qt::FindDirectChildrenOnly))
            if (rows->isVisible())
                width = rows->viewport()->width();
        const ColumnWeights& columns = header->columns();
        // Edges i and i + 1 enclose column i together with the gap after it, so a column with a
        // least width of 80 px needs 80 plus the gap, while the last one needs 80 alone. Columns
        // with a least width of 0 are not checked.
        const QList<int> edges = columns.edges(width);
        for (int i = 0; i < columns.count(); ++i) {
            const int least = columns.leastAt(i, width) + (i + 1 < columns.count() ? ColumnWeights::gap : 0);
            if (columns.leastAt(i, width) > 0 && edges[i + 1] - edges[i] < least)
                out << QStringLiteral("column \"%1\" %2 px of %3 in a row of %4")
                           .arg(header->labels().value(i)).arg(edges[i + 1] - edges[i]).arg(least).arg(width);
        }
    }
    return out;
}

// Empty inputs whose hint (what they search, what they take) is cut. The text starts where the cursor
// stands; on the right it ends as far from the edge as a plain input's starts from its left one.
QStringList cutHints(QWidget* root) {
    QStringList out;
    for (QLineEdit* edit : root->findChildren<QLineEdit*>()) {
        // A hint is drawn only while the input is empty. The line edits inside spin boxes and
        // drop-downs are left out, as in isControl().
        if (!edit->isVisible() || !edit->text().isEmpty() || edit->placeholderText().isEmpty() ||
            qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) || qobject_cast<QComboBox*>(edit->parentWidget()))
            continue;
        // A throwaway input, never shown, with the same parent, font and size, so that it is
        // styled like its neighbours but has no icon or button of its own. It leaves the parent at
        // the end of each round, and the list being walked was made before it existed.
        QLineEdit plain(edit->parentWidget());
        plain.setFont(edit->font());
        plain.resize(edit->size());
        // A widget is styled when first shown, and this one never is; without this call its cursor
        // would be read before the style has set its margins.
        plain.ensurePolished();
        const auto cursorX = [](const QLineEdit* e) { return e->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(); };
        // The plain input's cursor gives the usual margin, the real one's where its hint begins.
        // With a width of 200, a margin of 8 and a cursor at 30, behind an icon, the room is 200 -
        // 8 - 30 = 162 px, so a hint of 170 px is reported and one of 163 passes.
        const int inset = cursorX(&plain);
        const int room = edit->width() - inset - cursorX(edit);
        const int wanted = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
        if (wanted > room + 1)
            out << QStringLiteral("hint \"%1\" in %2 px of %3").arg(edit->placeholderText()).arg(room).arg(wanted);
    }
    return out;
}

// Looks through nested layouts as well, since their widgets are children of the same parent
// widget. Spacers hold neither a widget nor a layout and are passed over.
bool inLayout(const QLayout* layout, const QWidget* w) {
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w || (item->layout() && inLayout(item->layout(), w)))
            return true;
    }
    return false;
}

// Neighbours in one layout drawn over each other (a layout squeezed below what its views need), and cards
// of a list measured at one width and painted at another.
QStringList overlaps(QWidget* root) {
    QStringList out;
    QList<QWidget*> parents = root->findChildren<QWidget*>();
    // findChildren() does not return the root itself, whose own layout can be squeezed too.
    parents.prepend(root);
    for (QWidget* parent : parents) {
        // The pages of a stacked layout share one rectangle, so comparing them would report an
        // overlap where none is seen.
        if (!parent->isVisible() || !parent->layout() || qobject_cast<QStackedLayout*>(parent->layout()))
            continue;
        QList<QWidget*> laid;
        // Only children placed by the layout are compared. One positioned by hand may lie over its
        // neighbours on purpose. All of them have the same parent, so their geometries can be
        // compared without mapping.
        for (QObject* child : parent->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && w->isVisible() && !w->isWindow() && inLayout(parent->layout(), w))
                laid << w;
        for (qsizetype i = 0; i < laid.size(); ++i)
            for (qsizetype j = i + 1; j < laid.size(); ++j) {
                // The shared part must be more than one pixel both wide and high, so views that
                // merely touch, or meet with a pixel of rounding, pass.
                const QRect both = laid[i]->geometry() & laid[j]->geometry();
                if (both.width() > 1 && both.height() > 1)
                    out << describe(laid[i]) + QStringLiteral(" over ") + describe(laid[j]);
            }
    }
    for (QListView* view : root->findChildren<QListView*>()) {
        // In icon mode items stand side by side, and comparing each with the one before it by
        // height would mean nothing.
        if (!view->isVisible() || !view->model() || view->viewMode() != QListView::ListMode)
            continue;
        QRect before;
        for (int row = 0; row < view->model()->rowCount(view->rootIndex()); ++row) {
            const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
            const QRect r = view->visualRect(index);
            if (r.isEmpty() || view->isRowHidden(row))
                continue;
            // The delegate is asked for its height once more, now with the rectangle the row
            // really has. If a card was measured at 400 px as 60 high, but at its painted 380 px
            // wraps to another line and needs 78, the two differ and the row is reported.
            QStyleOptionViewItem option;
            option.rect = r;
            const int wanted = view->itemDelegateForIndex(index)->sizeHint(option, index).height();
            if (before.isValid() && (r & before).height() > 1)
                out << QStringLiteral("%1: row %2 over row %3").arg(view->objectName()).arg(row).arg(row - 1);
            else if (wanted != r.height())
                out << QStringLiteral("%1: row %2 painted %3 px high, measured %4").arg(view->objectName()).arg(row)
                           .arg(r.height()).arg(wanted);
            before = r;
        }
    }
    return out;
}

// A hidden loader does not count, so a page tab that is not shown and still loads does not hold up
// settle().
bool loading(const QWidget* root) {
    for (QWidget* w : root->findChildren<QWidget*>())
        if (dynamic_cast<TavimoLoader*>(w) && w->isVisible())
            return true;
    return false;
}

// The row of a dialog's actions: its confirming and cancelling buttons, else its lowest buttons.
QList<QWidget*> actionRow(QWidget* content) {
    // Buttons named "confirm" or "cancel" are taken first, as a dialog may have lower buttons that
    // are not its actions. A dialog without either falls back on position.
    QList<QWidget*> out;
    for (QPushButton* b : content->findChildren<QPushButton*>())
        if (b->isVisible() && (b->objectName() == QLatin1String("confirm") || b->objectName() == QLatin1String("cancel")))
            out << b;
    if (!out.isEmpty())
        return out;
    // The bottom edges are mapped to the dialog's content, so buttons with different parents can
    // be compared. With bottoms at 310, 560 and 560 the two at 560 are the row; a button even one
    // pixel higher is not in it.
    int lowest = -1;
    for (QPushButton* b : content->findChildren<QPushButton*>())
        if (b->isVisible() && isControl(b))
            lowest = std::max(lowest, b->mapTo(content, QPoint(0, b->height())).y());
    for (QPushButton* b : content->findChildren<QPushButton*>())
        if (b->isVisible() && isControl(b) && b->mapTo(content, QPoint(0, b->height())).y() == lowest)
            out << b;
    return out;
}

// Gives null when the dialog shows no such label; checkDialog() then leaves the title out.
QWidget* dialogTitle(QWidget* content) {
    for (QLabel* label : content->findChildren<QLabel*>(QStringLiteral("dialogTitle")))
        if (label->isVisible())
            return label;
    return nullptr;
}

// Both arguments are taken by value, so they live in the coroutine's own frame and do not depend
// on the caller's variables.
QCoro::Task<void> keep(std::shared_ptr<QString> into, QString text) {
    *into = std::move(text);
    co_return;
}

// Runs askAndSave() to its end and leaves the result where the test can poll it. An empty optional
// means the dialog has not been answered yet, which a plain bool could not tell from false. The
// arguments are held by value because the coroutine goes on after the call that started it has
// returned.
QCoro::Task<void> ask(QWidget* page, std::function<QCoro::Task<void>(QString)> save,
                      std::shared_ptr<std::optional<bool>> answer) {
    const QString label = QStringLiteral("Reason");
    const QString title = QStringLiteral("Pause");
    *answer = co_await askAndSave(page, label, save, title);
}

// Turns each run of other characters into one dash: "Settings: QR codes & links" becomes
// "settings-qr-codes-links".
QString fileName(QString name) {
    return name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-")).toLower();
}

}  // namespace

// One window and one signed-in state serve the whole run, as building them for each row would be
// slow. A row therefore starts on whatever page the last one left and has to open its own; dialogs
// are the one thing cleared in between, by cleanup().
class TestSmallWindow : public QObject {
    Q_OBJECT

    test::FakePlugins plugins;
    // Declared before the frame, and so destroyed after it: the scope inside the window holds the
    // address of this object's state.
    std::unique_ptr<test::SignedIn> app;
    std::unique_ptr<TavimoWindowFrame> frame;
    // Not owned here: adding it to the scope's layout makes the scope its parent, so this pointer
    // is of no use once the window is gone.
    Shell* shell = nullptr;

    DialogHost* host() const { return DialogHost::of(shell); }

    // Finds the page by its label in the side bar, since its position depends on which
    // destinations this user sees. It returns null for a label that is not there, and otherwise
    // the page after it has loaded.
    QWidget* openPage(const QString& label) {
        const QList<ShellDestination>& visible = shell->visible();
        for (int i = 0; i < visible.size(); ++i)
            if (visible[i].label == label) {
                shell->select(i);
                QWidget* page = shell->currentPage();
                settle(page);
                return page;
            }
        return nullptr;
    }

    // Waits up to 200 × 25 ms = 5 s for the loaders to go, then a short fixed time. It does not
    // fail when the loading lasts longer; the checks that follow then judge what is there. A null
    // root only gets the fixed wait. The layout requests are sent three times because carrying out
    // one can post another for a parent.
    void settle(QWidget* root) {
        for (int i = 0; i < 200 && root && loading(root); ++i)
            QTest::qWait(25);
        QTest::qWait(60);  // what a load's answer built is laid out and painted
        // On a busy machine a layout may still be due: it is done before anything is measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    // The index for select() is the tab's place in tabsFor() for the current state, the same list
    // pages_data() makes its rows from. Null means either no Settings page or no such tab.
    SettingsScreen* openSettingsTab(const QString& tab) {
        auto* settings = dynamic_cast<SettingsScreen*>(openPage(QStringLiteral("Settings")));
        if (!settings)
            return nullptr;
        const QList<SettingsTab> tabs = SettingsScreen::tabsFor(app->state());
        for (int i = 0; i < tabs.size(); ++i)
            if (tabs[i].label == tab) {
                settings->select(i);
                settle(settings);
                return settings;
            }
        return nullptr;
    }

    // A failed QVERIFY2 returns from this function alone: the row is marked as failed, but the
    // caller goes on with its next line. The reach test comes first and puts the scroll bars back,
    // so the others measure the view as it was opened.
    void checkView(QWidget* root, const QString& name) {
        const QStringList missed = unreachable(root);
        QVERIFY2(missed.isEmpty(), qPrintable(name + QStringLiteral(": out of reach: ") + missed.join(QStringLiteral("; "))));
        const QStringList cut = cutNumbers(root) + cutColumns(root) + cutHints(root);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": numbers cut: ") + cut.join(QStringLiteral("; "))));
        const QStringList over = overlaps(root);
        QVERIFY2(over.isEmpty(), qPrintable(name + QStringLiteral(": overlapping: ") + over.join(QStringLiteral("; "))));
    }

    // Presses the shown button called `press` (text, accessible or object name) under `root`.
    bool press(QWidget* root, const QString& name) {
        // The first match in the order of findChildren() is pressed. When a page and a dialog over
        // it both have a button of this name, the caller has to pass the dialog as `root`.
        for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->isEnabled() &&
                (b->text() == name || b->accessibleName() == name || b->objectName() == name)) {
                ensureVisibleInScrollAreas(b);
                QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
                return true;
            }
        // A row that opens its detail on a click.
        for (QWidget* w : root->findChildren<QWidget*>(name))
            if (w->isVisible() && w->isEnabled()) {
                ensureVisibleInScrollAreas(w);
                // An item view receives its mouse presses through its viewport; a click sent to
                // the view itself would not reach a row.
                if (auto* list = qobject_cast<QAbstractItemView*>(w))  // its first row
                    w = list->viewport();
                // In a list the point is 12 px below the top, which lies in the first row, at a
                // third of the width: (200, 12) in a viewport 600 px wide. The centre could fall
                // on another row or on the empty space under a short list. Other widgets are
                // pressed in their centre.
                const QPoint at = qobject_cast<QAbstractItemView*>(w->parentWidget()) ? QPoint(w->width() / 3, 12)
                                                                                       : w->rect().center();
                QTest::mouseClick(w, Qt::LeftButton, {}, at);
                return true;
            }
        return false;
    }

    // The title and the actions have to be in view before anything scrolls, so they are tested
    // ahead of checkView(), which scrolls about in search of controls.
    void checkDialog(const QString& name) {
        QWidget* content = host()->topContent();
        QVERIFY2(content, qPrintable(name + QStringLiteral(": no dialog opened")));
        settle(content);
        QWidget* panel = host()->panelOf(content);
        QVERIFY(panel);
        // The card is mapped to the window's coordinates first, as its own position is relative to
        // its parent. In a window 680 px high, a card at 20 may be 660 px high; with 661 it fails.
        QVERIFY2(frame->rect().contains(QRect(panel->mapTo(frame.get(), QPoint(0, 0)), panel->size())),
                 qPrintable(name + QStringLiteral(": the card is larger than the window")));
        // In view and painted: a title or button inside the frame but faded out or never drawn is not seen.
        if (QWidget* title = dialogTitle(content)) {
            QVERIFY2(seenWhole(title), qPrintable(name + QStringLiteral(": the title is out of view")));
            QVERIFY2(test::seenByUser(title), qPrintable(name + QStringLiteral(": the title: ") + test::unseen(title)));
        }
        // Without this test, a dialog with no buttons at all would pass, as the loop below would
        // have nothing to look at.
        const QList<QWidget*> actions = actionRow(content);
        QVERIFY2(!actions.isEmpty(), qPrintable(name + QStringLiteral(": no buttons")));
        for (QWidget* action : actions) {
            QVERIFY2(seenWhole(action), qPrintable(name + QStringLiteral(": out of view without scrolling: ") + describe(action)));
            QVERIFY2(test::seenByUser(action),
                     qPrintable(name + QStringLiteral(": ") + describe(action) + QStringLiteral(": ") + test::unseen(action)));
        }
        checkView(content, name);
        // Reached also when checkView() has failed, so the picture of a failing dialog is there to
        // look at.
        test::saveShot(frame.get(), QStringLiteral("small-dialog-") + fileName(name));
    }

    void closeDialogs() {
        // Dismisses from the top down, with a moment for each to go. The count is limited so that
        // a dialog which refuses to close ends in the failed comparison below and not in an
        // endless loop.
        for (int i = 0; i < 5 && host()->count() > 0; ++i) {
            DialogHost::dismiss(host()->topContent());
            QTest::qWait(20);
        }
        QTRY_COMPARE(host()->count(), 0);
    }

private slots:
    void initTestCase() {
        test::prepareEnvironment();
        // Set before the first widget is built, so that it holds for the whole run.
        ReduceMotion::setOverride(true);
        // The shell and the queue open these dialogs through functions handed to them from
        // outside, so the test has to hand them over itself before a button is pressed.
        Shell::setWalkInOpener([](QWidget* context) { return WalkInDialog::open(context); });
        QueueScreen::setBillOpener([](QWidget* context, qint64 bookingId) -> QCoro::Task<void> {
            co_await NewInvoiceDialog::open(context, bookingId);
        });
        app = std::make_unique<test::SignedIn>();
        auto* scope = new ManagerScope(&app->state());
        frame = std::make_unique<TavimoWindowFrame>(QStringLiteral("Manager"), scope);
        // For a look at the pictures in another size or mode: TAVIMO_WINDOW=1440x900, TAVIMO_DARK=1.
        const bool dark = qEnvironmentVariableIntValue("TAVIMO_DARK") == 1;
        ThemeScope::apply(frame.get(), dark ? TavimoTheme::dark() : TavimoTheme::light(std::nullopt, true));
        QSize size = kSmallest;
        // Without the variable, splitting the empty text gives one part, so the size is left
        // alone. Parts that are not numbers count as 0 and are raised to the smallest size.
        if (const QStringList wh = qEnvironmentVariable("TAVIMO_WINDOW").split(QLatin1Char('x')); wh.size() == 2)
            size = QSize(wh[0].toInt(), wh[1].toInt()).expandedTo(kSmallest);
        app->state().theme().set(dark ? ThemeMode::Dark : ThemeMode::Light);
        shell = new Shell(scope);
        scope->layout()->addWidget(shell);
        frame->resize(size);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        // The focus tests need an active window: without one QApplication::focusWidget() is null,
        // and hasFocus() stays false.
        frame->activateWindow();
        // Qt enlarges a window whose contents need more room than it was given. The checks would
        // then pass in a larger window than the one they are about, so the run stops here.
        QCOMPARE(frame->size(), size);
    }

    // Runs after each row, also a failed one, so the next can count on finding no dialog open.
    void cleanup() { closeDialogs(); }

    // The window goes first, as its widgets still refer to the state that `app` owns.
    void cleanupTestCase() {
        frame.reset();
        app.reset();
    }

    // ---- every page and tab

    void pages_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("presses");  // on the page, in order, before it is looked at
        // The rows come from what the signed-in user really sees, so a page or tab added to the
        // program is tested without a change here. The state exists by now: Qt Test runs
        // initTestCase() before it asks for rows.
        for (const ShellDestination& d : visibleDestinations(app->state())) {
            if (d.label != QLatin1String("Settings")) {
                QTest::newRow(qPrintable(d.label)) << d.label << QString() << QStringList();
                continue;
            }
            for (const SettingsTab& tab : SettingsScreen::tabsFor(app->state()))
                QTest::newRow(qPrintable(QStringLiteral("Settings: ") + tab.label)) << d.label << tab.label
                                                                                  << QStringList();
        }
        // The pages beside their open detail, and their other views.
        QTest::newRow("Billing: a bill") << QStringLiteral("Billing") << QString() << QStringList{QStringLiteral("bills")};
        // The order matters: "Outstanding" changes what the list shows, and the press on "bills"
        // then opens the first row of that view.
        QTest::newRow("Billing: a bill with a balance")
            << QStringLiteral("Billing") << QString() << QStringList{QStringLiteral("Outstanding"), QStringLiteral("bills")};
        QTest::newRow("Customers: a customer") << QStringLiteral("Customers") << QString()
                                               << QStringList{QStringLiteral("customers")};
        QTest::newRow("Attendance: summary") << QStringLiteral("Attendance") << QString()
                                             << QStringList{QStringLiteral("Summary")};
    }
    void pages() {
        QFETCH(QString, page);
        QFETCH(QString, tab);
        QFETCH(QStringList, presses);
        QWidget* view = tab.isEmpty() ? openPage(page) : openSettingsTab(tab);
        QVERIFY2(view, qPrintable(page + QStringLiteral(" is not in the side bar")));
        // Each press is left to settle before the next, which may look for something the last one
        // brought up.
        for (const QString& name : std::as_const(presses)) {
            QVERIFY2(press(view, name), qPrintable(QStringLiteral("no button ") + name));
            settle(view);
        }
        const QString name = QString::fromUtf8(QTest::currentDataTag());
        // Taken before the checks, so a page that fails has its picture too.
        test::saveShot(frame.get(), QStringLiteral("small-page-") + fileName(name));
        checkView(view, name);
    }

    // ---- a dialog body scrolls in one place: no second vertical bar beside the frame's

    void branchDialogScrollsOnce() {
        QVERIFY(openSettingsTab(QStringLiteral("Branches")));
        QVERIFY(press(shell, QStringLiteral("Add branch")));
        QTRY_VERIFY_WITH_TIMEOUT(host()->count() > 0, 5000);
        settle(host()->topContent());
        QStringList bars;
        // An area counts only when its bar is shown and has somewhere to go. None at all is fine
        // as well: in a larger window the whole form may fit.
        for (QScrollArea* area : host()->topContent()->findChildren<QScrollArea*>())
            if (area->isVisible() && area->verticalScrollBar()->isVisible() && area->verticalScrollBar()->maximum() > 0)
                bars << area->objectName();
        QVERIFY2(bars.size() <= 1, qPrintable(QStringLiteral("vertical bars: ") + bars.join(QStringLiteral(", "))));
    }

    // ---- tabs laid out to their width: nothing there needs sideways scrolling

    void tabsWithoutSidewaysScrolling_data() {
        QTest::addColumn<QString>("tab");
        QTest::newRow("QR codes & links") << QStringLiteral("QR codes & links");
        QTest::newRow("Branding") << QStringLiteral("Branding");
    }
    void tabsWithoutSidewaysScrolling() {
        QFETCH(QString, tab);
        QWidget* view = openSettingsTab(tab);
        QVERIFY(view);
        // Lists and tables are left out, as they lay out their own rows; the areas that hold
        // ordinary widgets are the ones tested.
        for (QAbstractScrollArea* area : view->findChildren<QAbstractScrollArea*>()) {
            if (!area->isVisible() || qobject_cast<QAbstractItemView*>(area))
                continue;
            QVERIFY2(area->horizontalScrollBar()->maximum() == 0,
                     qPrintable(QStringLiteral("%1 scrolls %2 px sideways").arg(tab).arg(area->horizontalScrollBar()->maximum())));
            // Every control and text inside it lies within its width.
            for (QWidget* w : area->viewport()->findChildren<QWidget*>()) {
                // The scroll range alone does not settle it: a widget can stick out of its parent
                // without making the scrolled content wider, and is then cut with no way to reach
                // it. Each right edge is therefore measured too, with one pixel allowed.
                if (!w->isVisible() || !(isControl(w) || qobject_cast<QLabel*>(w)))
                    continue;
                const int right = w->mapTo(area->viewport(), QPoint(w->width(), 0)).x();
                QVERIFY2(right <= area->viewport()->width() + 1,
                         qPrintable(describe(w) + QStringLiteral(" ends at %1 of %2").arg(right).arg(area->viewport()->width())));
            }
        }
    }

    // ---- the dialogs the pages open

    void dialogs_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QStringList>("presses");  // in order; the last opens the dialog under test
        QTest::addColumn<QString>("kept");          // an input that stays in view while the body scrolls
        const auto row = [](const char* name, const char* page, const char* tab, QStringList presses,
                            const char* kept = "") {
            QTest::newRow(name) << QString::fromUtf8(page) << QString::fromUtf8(tab) << presses << QString::fromUtf8(kept);
        };
        row("walk-in", "Live queue", "", {"New walk-in"});
        row("appointment", "Bookings", "", {"Appointment"});
        row("new bill", "Billing", "", {"New bill"});
        row("expense", "Expenses", "", {"Add expense"});
        row("new customer", "Customers", "", {"New customer"});
        row("attendance record", "Attendance", "", {"Add record"});
        row("new offer", "Offers", "", {"New offer"});
        row("add service", "Services", "", {"Add service"});
        row("edit service", "Services", "", {"serviceRow"});
        row("new package", "Services", "", {"New package"});
        row("new product", "Products & stock", "", {"New product"});
        row("branch", "Settings", "Branches", {"Add branch"});
        row("edit branch", "Settings", "Branches", {"Edit"});
        // The first press only switches the page to its roles, the second opens the dialog. This
        // is the one row that names an input which must stay in view.
        row("new role", "Team & roles", "", {"Roles & permissions", "New role"}, "Role name");
    }
    void dialogs() {
        QFETCH(QString, page);
        QFETCH(QString, tab);
        QFETCH(QStringList, presses);
        QFETCH(QString, kept);
        QWidget* view = tab.isEmpty() ? openPage(page) : openSettingsTab(tab);
        QVERIFY2(view, qPrintable(page + QStringLiteral(" is not in the side bar")));
        for (const QString& name : std::as_const(presses)) {
            // Once a dialog is open the next button is looked for in the topmost one only, so a
            // button of the same name on the page beneath is not pressed. The count is read before
            // the press, so a dialog opened over another is noticed as well.
            const int before = host()->count();
            QWidget* root = before > 0 ? host()->topContent() : static_cast<QWidget*>(shell);
            QVERIFY2(press(root, name), qPrintable(QStringLiteral("no button ") + name));
            // Only the last press has to open something. It gets up to 5 s, as a dialog may have
            // to load before it appears.
            if (name == presses.last())
                QTRY_VERIFY_WITH_TIMEOUT(host()->count() > before, 5000);
            else
                settle(view);  // a tab or a view of the page
        }
        checkDialog(QString::fromUtf8(QTest::currentDataTag()));
        if (kept.isEmpty())
            return;
        QWidget* content = host()->topContent();
        QWidget* input = nullptr;
        // isControl() keeps out a caption or a surrounding widget that carries the same name as
        // the input.
        for (QWidget* w : content->findChildren<QWidget*>())
            if (w->isVisible() && (w->accessibleName() == kept || w->objectName() == kept) && isControl(w))
                input = w;
        QVERIFY2(input, qPrintable(QStringLiteral("no input ") + kept));
        // Scrolled to the very end, the farthest the body goes: an input that lay inside it near
        // the top would be gone from view by then.
        for (QScrollArea* body : content->findChildren<QScrollArea*>(QStringLiteral("dialogBody")))
            body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
        QVERIFY2(seenWhole(input), qPrintable(kept + QStringLiteral(" scrolled out of view")));
    }

    // A drop-down's pop-up shows every entry whole in the smallest window (the new bill's bookings once
    // drew their last entry half, under the pop-up's scroll arrows).
    void dropDownsOpenWhole_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("opens");
        QTest::addColumn<QString>("box");
        QTest::newRow("service's tax") << QStringLiteral("Services") << QStringLiteral("Add service") << QStringLiteral("Tax");
        QTest::newRow("new bill's booking")
            << QStringLiteral("Billing") << QStringLiteral("New bill") << QStringLiteral("From a completed booking");
    }
    void dropDownsOpenWhole() {
        QFETCH(QString, page);
        QFETCH(QString, opens);
        QFETCH(QString, box);
        QVERIFY(openPage(page));
        QVERIFY(press(shell, opens));
        QTRY_VERIFY_WITH_TIMEOUT(host()->count() > 0, 5000);
        QComboBox* combo = nullptr;
        // Looked for again and again, because entries can arrive from a load after the dialog has
        // opened; a drop-down with a single entry is not taken as filled yet.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QComboBox* c : host()->topContent()->findChildren<QComboBox*>())
                    if (c->accessibleName() == box && c->count() > 1)
                        combo = c;
                return combo != nullptr;
            }(),
            8000);
        combo->showPopup();
        QAbstractItemView* list = combo->view();
        QTRY_VERIFY(list->isVisible());
        QTest::qWait(50);
        // visualRect() is in the viewport's coordinates and its bottom is the last pixel inside
        // the row. Eight rows of 30 px end at 239 and pass in a list 240 px high; in one of 225 px
        // the last row is reported.
        for (int row = 0; row < combo->count(); ++row) {
            const QRect r = list->visualRect(combo->model()->index(row, 0));
            QVERIFY2(r.top() >= 0 && r.bottom() < list->viewport()->height(),
                     qPrintable(QStringLiteral("\"%1\" at %2..%3 in a list %4 px high")
                                    .arg(combo->itemText(row)).arg(r.top()).arg(r.bottom())
                                    .arg(list->viewport()->height())));
        }
        // The pop-up is a window of its own, so it is put away before cleanup() dismisses the
        // dialog its drop-down sits in.
        combo->hidePopup();
    }

    // ---- lists that paint their own ground

    // A list on a QListView of its own paints its viewport whole, on the colour of what it lies on (a card,
    // a dialog, the page), so a row that changes or a scroll repaints the list alone and not the window
    // under it. What the window shows of the list after a scroll and a row painted again is what a fresh
    // paint of it draws: no strip left stale, no ground left unpainted or of another colour.
    void listsPaintTheirOwnGround_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("presses");  // in order, each in the dialog it opened last
        QTest::addColumn<bool>("dialogs");          // whether the presses open dialogs
        QTest::addColumn<QString>("list");
        QTest::newRow("bookings") << QStringLiteral("Bookings") << QStringList{QStringLiteral("List")} << false
                                  << QStringLiteral("bookingRows");
        QTest::newRow("attendance") << QStringLiteral("Attendance") << QStringList() << false << QStringLiteral("records");
        QTest::newRow("stock") << QStringLiteral("Products & stock") << QStringList{QStringLiteral("Stock")} << false
                               << QStringLiteral("stockTable");
        QTest::newRow("notices") << QStringLiteral("Dashboard") << QStringList{QStringLiteral("noticesTile")} << true
                                 << QStringLiteral("noticesList");
        QTest::newRow("product picker") << QStringLiteral("Billing")
                                        << QStringList{QStringLiteral("New bill"), QStringLiteral("addProduct")} << true
                                        << QStringLiteral("productResults");
    }
    void listsPaintTheirOwnGround() {
        QFETCH(QString, page);
        QFETCH(QStringList, presses);
        QFETCH(bool, dialogs);
        QFETCH(QString, list);
        QWidget* view = openPage(page);
        QVERIFY2(view, qPrintable(page + QStringLiteral(" is not in the side bar")));
        for (const QString& name : std::as_const(presses)) {
            const int before = host()->count();
            QWidget* root = before > 0 ? host()->topContent() : static_cast<QWidget*>(shell);
            QVERIFY2(press(root, name), qPrintable(QStringLiteral("no button ") + name));
            if (dialogs)
                QTRY_VERIFY_WITH_TIMEOUT(host()->count() > before, 5000);
            // The next press, or the search for the list, needs the contents of whichever view is
            // now on top.
            settle(dialogs ? host()->topContent() : view);
        }
        QWidget* root = dialogs ? host()->topContent() : view;
        QListView* rows = nullptr;
        // Waits for a list that has rows, since an empty one would have nothing to scroll or to
        // paint wrongly.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (QListView* v : root->findChildren<QListView*>(list))
                    if (v->isVisible() && v->model() && v->model()->rowCount() > 0)
                        rows = v;
                return rows != nullptr;
            }(),
            8000);
        settle(root);
        QWidget* viewport = rows->viewport();
        // With this attribute Qt does not paint what lies under the viewport, and in return the
        // list has to fill each pixel itself. The attribute is only the promise; the comparison of
        // pictures further down tests that it is kept.
        QVERIFY2(viewport->testAttribute(Qt::WA_OpaquePaintEvent),
                 qPrintable(list + QStringLiteral(": a see-through viewport has the window under it paint again")));
        const QPoint middle(viewport->width() / 2, viewport->height() / 2);
        QScrollBar* bar = rows->verticalScrollBar();
        // Scrolled with the wheel, as a hand would, towards the middle (where the list is long enough).
        for (int i = 0; i < 40 && bar->value() < bar->maximum() / 2; ++i) {
            // One notch down: 120 is a single step of a common wheel, and a negative value moves
            // towards the end. With a range of 600 the loop stops as soon as the bar reaches 300,
            // and after 40 notches in any case.
            QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QVERIFY2(bar->maximum() == 0 || bar->value() > 0, "the list did not scroll");
        // One row painted again alone, as a row that changed (or the pointer passing over it) is.
        const QModelIndex under = rows->indexAt(middle).isValid() ? rows->indexAt(middle)
                                                                  : rows->model()->index(0, 0, rows->rootIndex());
        // Only this row's rectangle is asked for, so its new pixels stand next to those the scroll
        // moved. A whole repaint would cover up just the leftovers this test looks for.
        viewport->update(rows->visualRect(under));
        QTest::qWait(50);
        QWidget* window = frame.get();
        const QRect shown(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        // Read from the screen, so it holds what the scroll and the single row left there. Both
        // pictures are cut to the viewport and brought to one format without transparency, so that
        // only the visible colours count.
        const QImage onScreen = window->screen()->grabWindow(window->winId()).toImage()
                                    .convertToFormat(QImage::Format_RGB32).copy(shown);
        // grab() has the widgets draw themselves anew into a picture, which makes it the measure
        // for the one above.
        const QImage fresh = window->grab().toImage().convertToFormat(QImage::Format_RGB32).copy(shown);
        QCOMPARE(onScreen.size(), fresh.size());
        // Saved before the check below, which ends the test when the pictures differ.
        if (onScreen != fresh) {
            onScreen.save(QDir::temp().filePath(list + QStringLiteral("-on-screen.png")));
            fresh.save(QDir::temp().filePath(list + QStringLiteral("-fresh.png")));
        }
        QVERIFY2(onScreen == fresh, qPrintable(list + QStringLiteral(": the window shows other than a fresh paint (both "
                                                                    "saved in the temporary folder)")));
        test::saveShot(window, QStringLiteral("small-list-") + fileName(QString::fromUtf8(QTest::currentDataTag())));
        QVERIFY(test::seenByUser(viewport));
    }

    // ---- the habits of hands

    void wheelOverUnfocusedDropDown() {
        openPage(QStringLiteral("Services"));
        QVERIFY(press(shell, QStringLiteral("Add service")));
        QTRY_VERIFY(host()->count() == 1);
        QWidget* content = host()->topContent();
        settle(content);
        FormDropDown* tax = nullptr;
        for (FormDropDown* d : content->findChildren<FormDropDown*>())
            if (d->label() == QLatin1String("Tax"))
                tax = d;
        QVERIFY(tax);
        QVERIFY(tax->count() > 1);
        QComboBox* box = tax->input();
        // From the first of several entries a notch down has somewhere to go, so if the drop-down
        // did take the wheel its index would change to 1.
        box->setCurrentIndex(0);
        QVERIFY(!box->hasFocus());
        QScrollBar* bar = nullptr;
        for (QScrollArea* area : content->findChildren<QScrollArea*>(QStringLiteral("dialogBody")))
            bar = area->verticalScrollBar();
        QVERIFY(bar);
        // At the top, so that a scroll down can be seen in the bar's value.
        bar->setValue(0);
        const QPoint at = box->rect().center();
        QWheelEvent down(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        // A wheel event that a widget ignores is passed by QApplication to its parents. That is
        // how one sent to the drop-down can end up scrolling the form.
        QApplication::sendEvent(box, &down);
        QCOMPARE(box->currentIndex(), 0);
        QVERIFY(!box->hasFocus());
        QVERIFY2(bar->maximum() == 0 || bar->value() > 0, "the form did not scroll");
        // Once chosen (it has the focus), the wheel is the drop-down's own.
        box->setFocus(Qt::TabFocusReason);
        // A new event, as the first has already been delivered and carries the mark of whether it
        // was accepted.
        QWheelEvent again(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &again);
        // One notch is one entry: from 0 to 1.
        QCOMPARE(box->currentIndex(), 1);
    }

    void enterConfirmsOneFieldDialog() {
        QWidget* page = openPage(QStringLiteral("Dashboard"));
        QVERIFY(page);
        // Shared with the coroutine, which can outlive this function: if a check below fails and
        // returns early, the dialog is closed only in cleanup(), and the answer is written after
        // that.
        auto saved = std::make_shared<QString>();
        auto answer = std::make_shared<std::optional<bool>>();
        // The lambda is not a coroutine itself but calls one, so the shared pointer is copied into
        // keep()'s own frame and does not depend on the lambda's captures.
        std::function<QCoro::Task<void>(QString)> save = [saved](QString text) { return keep(saved, std::move(text)); };
        // Not awaited: the coroutine starts at once, goes on by itself while the dialog is open,
        // and the test acts as the user in the meantime.
        ask(page, save, answer);
        QTRY_COMPARE(host()->count(), 1);
        QWidget* focus = QApplication::focusWidget();
        QVERIFY2(qobject_cast<QLineEdit*>(focus), "the field has no focus when the dialog opens");
        QTest::keyClicks(focus, QStringLiteral("On a call"));
        QTest::keyClick(focus, Qt::Key_Return);
        // The answer is there only when saving is over too, so the text can be compared right
        // after it.
        QTRY_VERIFY(answer->has_value());
        QVERIFY(answer->value());
        QCOMPARE(*saved, QStringLiteral("On a call"));
    }

    // The list made again from a reload's answer keeps where the user was, also where the rows arrive
    // after the page is built (the stock table) or sit in a tab of their own.
    void reloadKeepsScrollPosition_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("presses");
        QTest::addColumn<QString>("area");  // the list, or a view holding it
        QTest::newRow("services") << QStringLiteral("Services") << QStringList() << QStringLiteral("servicesList");
        QTest::newRow("stock") << QStringLiteral("Products & stock") << QStringList{QStringLiteral("Stock")}
                               << QStringLiteral("stockTable");
        QTest::newRow("reviews") << QStringLiteral("Reviews") << QStringList() << QStringLiteral("reviewList");
        QTest::newRow("offers") << QStringLiteral("Offers") << QStringList() << QStringLiteral("offerCards");
        QTest::newRow("automatic messages") << QStringLiteral("WhatsApp") << QStringList() << QStringLiteral("automaticTab");
    }
    void reloadKeepsScrollPosition() {
        QFETCH(QString, page);
        QFETCH(QStringList, presses);
        QFETCH(QString, area);
        QWidget* view = openPage(page);
        QVERIFY2(view, qPrintable(page + QStringLiteral(" is not in the side bar")));
        for (const QString& name : std::as_const(presses)) {
            QVERIFY2(press(view, name), qPrintable(QStringLiteral("no button ") + name));
            settle(view);
        }
        // Called before and after the reload, since the list may be a new widget by then. A scroll
        // area of the given name is returned as it is; for any other widget the first visible area
        // inside it that can scroll is taken, which leaves out small ones whose content fits.
        const auto list = [view, area]() -> QAbstractScrollArea* {
            for (QWidget* w : view->findChildren<QWidget*>(area)) {
                if (!w->isVisible())
                    continue;
                if (auto* own = qobject_cast<QAbstractScrollArea*>(w))
                    return own;
                for (QAbstractScrollArea* inside : w->findChildren<QAbstractScrollArea*>())
                    if (inside->isVisible() && inside->verticalScrollBar()->maximum() > 0)
                        return inside;
            }
            return nullptr;
        };
        QAbstractScrollArea* before = list();
        QVERIFY2(before, qPrintable(QStringLiteral("no list ") + area));
        QScrollBar* bar = before->verticalScrollBar();
        QVERIFY2(bar->maximum() > 0, "the list is too short to scroll at this window size");
        // About the middle, so that a jump to either end would show. A range of 301 gives 151, and
        // the 1 added keeps the place off the top even in the shortest range.
        bar->setValue(bar->maximum() / 2 + 1);
        // Read back from the bar, so the comparison is with the place it really took.
        const int kept = bar->value();
        Loader* loader = nullptr;
        // The nearest loader around the list is the one whose reload makes that list again.
        for (QWidget* up = before->parentWidget(); up && !loader; up = up->parentWidget())
            loader = qobject_cast<Loader*>(up);
        QVERIFY(loader);
        // Becomes null if the reload deletes the old list. A bare pointer could equal the new one
        // by chance, when the new list is created at the same address.
        const QPointer<QAbstractScrollArea> old = before;
        run(loader->reload());
        settle(view);
        QAbstractScrollArea* again = list();
        QVERIFY(again);
        // Polled, because the place can be restored only once the new rows are there, which may be
        // after settle() has returned.
        QTRY_COMPARE(again->verticalScrollBar()->value(), kept);
        if (old && old == again)
            qInfo("%s takes the new answer in place", qPrintable(area));
    }

    void twoQuickPressesOpenOneDialog_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("button");
        QTest::newRow("new product") << QStringLiteral("Products & stock") << QStringLiteral("New product");
        QTest::newRow("add service") << QStringLiteral("Services") << QStringLiteral("Add service");
    }
    void twoQuickPressesOpenOneDialog() {
        QFETCH(QString, page);
        QFETCH(QString, button);
        QWidget* view = openPage(page);
        QVERIFY(view);
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : view->findChildren<QAbstractButton*>())
            if (b->isVisible() && b->text() == button)
                target = b;
        QVERIFY(target);
        QVERIFY(target->isEnabled());
        // No event is handled between the two clicks, so the second arrives before anything the
        // first has put off. A button that the first click disabled ignores the second.
        target->click();
        target->click();
        // One open dialog does not settle it yet, as a second could still be on its way; hence the
        // wait and the second count.
        QTRY_COMPARE(host()->count(), 1);
        QTest::qWait(300);  // a second dialog would be open by now
        QCOMPARE(host()->count(), 1);
    }
};

// Makes the main() with a QApplication, which the widgets need. The class is declared in this
// source file, so the output of moc has to be included below it.
QTEST_MAIN(TestSmallWindow)
#include "test_small_window.moc"
