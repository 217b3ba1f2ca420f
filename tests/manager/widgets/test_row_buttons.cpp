// The buttons of a painted list row, as a user reaches them: Right and Left move the ring over the current
// row's buttons (skipping one the row lacks), Enter or Space presses the ringed one, another row starts on
// the row itself, a click starts the keyboard again on the row it chose, and the ring is painted.

#include "manager/widgets/row_buttons.h"
#include "support/test_env.h"
#include "toolkit_fixture.h"

#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>

using namespace tavimo;

namespace {

// Three rows: two buttons; the first missing and one more; none.
QList<QRect> fixtureRects(const QModelIndex& index, const QRect& row) {
    const QRect a(row.right() - 150, row.top() + 8, 60, row.height() - 16);
    const QRect b(row.right() - 80, row.top() + 8, 60, row.height() - 16);
    switch (index.row()) {
    case 0: return {a, b};
    case 1: return {QRect(), b};
    default: return {};
    }
}

class FixtureDelegate : public QStyledItemDelegate {
public:
    explicit FixtureDelegate(QListView* view)
        : QStyledItemDelegate(view), buttons(new RowButtons(view, &fixtureRects)) {}
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 48}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QList<QRect> rects = fixtureRects(index, option.rect);
        for (qsizetype i = 0; i < rects.size(); ++i) {
            if (rects[i].isEmpty())
                continue;
            p->fillRect(rects[i], Qt::lightGray);
            if (buttons->ringed(index) == i)
                RowButtons::paintRing(*p, QRectF(rects[i]), Qt::blue, 4);
        }
    }
    bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        return buttons->editorEvent(event, option, index);
    }
    RowButtons* buttons;
};

struct List {
    test::TestWindow window;
    QListView* view = new QListView;
    QStandardItemModel model{3, 1};
    FixtureDelegate* delegate = new FixtureDelegate(view);
    List() {
        view->setModel(&model);
        view->setItemDelegate(delegate);
        window.resize(400, 300);
        window.put(view);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        view->setFocus();
        QVERIFY(view->hasFocus());
    }
    QRect buttonRect(int row, int button) const {
        return fixtureRects(model.index(row, 0), view->visualRect(model.index(row, 0))).at(button);
    }
};

}  // namespace

class TestRowButtons : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::prepareEnvironment(); }

    // Keys from a row: R, L, Down, Enter, Space; then the current row, its ringed button and what was pressed.
    void keyboard_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("ringed");
        QTest::addColumn<QString>("pressed");  // "row:button", or empty
        QTest::newRow("Right rings the first button") << 0 << "R" << 0 << 0 << "";
        QTest::newRow("Right stops at the last") << 0 << "R R R" << 0 << 1 << "";
        QTest::newRow("Left from the first: the row itself") << 0 << "R L" << 0 << -1 << "";
        QTest::newRow("a button the row lacks is skipped") << 1 << "R" << 1 << 1 << "";
        QTest::newRow("a row without buttons") << 2 << "R" << 2 << -1 << "";
        QTest::newRow("Enter presses the ringed button") << 0 << "R R E" << 0 << 1 << "0:1";
        QTest::newRow("Space presses it too") << 0 << "R S" << 0 << 0 << "0:0";
        QTest::newRow("Enter on the row presses nothing") << 0 << "E" << 0 << -1 << "";
        QTest::newRow("another row starts on the row") << 0 << "R R D" << 1 << -1 << "";
        QTest::newRow("and Right rings its first button") << 0 << "R R D R" << 1 << 1 << "";
    }
    void keyboard() {
        QFETCH(int, start);
        QFETCH(QString, keys);
        QFETCH(int, row);
        QFETCH(int, ringed);
        QFETCH(QString, pressed);
        List list;
        QSignalSpy spy(list.delegate->buttons, &RowButtons::pressed);
        list.view->setCurrentIndex(list.model.index(start, 0));
        const QHash<QString, Qt::Key> names{{"R", Qt::Key_Right}, {"L", Qt::Key_Left}, {"D", Qt::Key_Down},
                                            {"E", Qt::Key_Return}, {"S", Qt::Key_Space}};
        for (const QString& key : keys.split(QLatin1Char(' ')))
            QTest::keyClick(list.view, names.value(key));
        QCOMPARE(list.view->currentIndex().row(), row);
        QCOMPARE(list.delegate->buttons->ringed(list.view->currentIndex()), ringed);
        QCOMPARE(list.delegate->buttons->rowRinged(list.view->currentIndex()), ringed < 0);
        QStringList presses;
        for (const QList<QVariant>& args : spy)
            presses << QStringLiteral("%1:%2").arg(args.at(0).toModelIndex().row()).arg(args.at(1).toInt());
        QCOMPARE(presses.join(QLatin1Char(' ')), pressed);
    }

    // The ring is painted where the keyboard is; a click on a button presses it; after a click the keyboard
    // starts on the row clicked, not on the button it had left ringed.
    void mouseAndRing() {
        List list;
        QSignalSpy spy(list.delegate->buttons, &RowButtons::pressed);
        list.view->setCurrentIndex(list.model.index(0, 0));
        const QRect around = list.buttonRect(0, 1).adjusted(-3, -3, 3, 3);
        const QImage before = list.view->viewport()->grab(around).toImage();
        QTest::keyClick(list.view, Qt::Key_Right);
        QTest::keyClick(list.view, Qt::Key_Right);
        QTRY_VERIFY(list.view->viewport()->grab(around).toImage() != before);

        QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, list.buttonRect(1, 1).center());
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(spy.at(0).at(1).toInt(), 1);

        QTest::mouseClick(list.view->viewport(), Qt::LeftButton, {}, list.view->visualRect(list.model.index(0, 0)).topLeft() + QPoint(10, 10));
        QCOMPARE(list.view->currentIndex().row(), 0);
        QVERIFY(list.delegate->buttons->rowRinged(list.model.index(0, 0)));
        QTest::keyClick(list.view, Qt::Key_Right);
        QCOMPARE(list.delegate->buttons->ringed(list.model.index(0, 0)), 0);
        QCOMPARE(spy.count(), 1);
    }

    // A view deleted while it has the focus, as a list is when its page is built again under the keyboard.
    void viewDeletedWithFocus() {
        List list;
        list.view->setCurrentIndex(list.model.index(1, 0));
        QTest::keyClick(list.view, Qt::Key_Right);
        QVERIFY(list.view->hasFocus());
        delete list.view;
        QVERIFY(list.window.focusWidget() == nullptr || list.window.focusWidget() == &list.window);
    }
};

QTEST_MAIN(TestRowButtons)
#include "test_row_buttons.moc"
