// The small shared views pages build with: the flow of chips, the chip, segmented buttons and the stat
// tile's corner action.

#include "platform/reduce_motion.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/segmented_choice.h"
#include "widgets/stat_tile.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace tavimo;

Q_DECLARE_METATYPE(QList<int>)

namespace {

// A box of fixed-size items in a flow.
struct FlowBox {
    QWidget box;
    FlowLayout* flow = new FlowLayout(&box);
    QList<QWidget*> items;
    explicit FlowBox(const QList<int>& widths) {
        for (int w : widths) {
            auto* item = new QWidget(&box);
            item->setFixedSize(qAbs(w), 30);
            item->setVisible(w > 0);  // a negative width: a hidden item
            flow->addWidget(item);
            items << item;
        }
    }
};

SegmentedChoice* periods(QWidget* parent, const QString& value = QStringLiteral("week")) {
    return new SegmentedChoice({{QStringLiteral("day"), QStringLiteral("Day")},
                                {QStringLiteral("week"), QStringLiteral("Week")},
                                {QStringLiteral("month"), QStringLiteral("Month"), QStringLiteral("calendar_month")},
                                {QStringLiteral("year"), QStringLiteral("Year")}},
                               value, parent);
}

}  // namespace

class TestSharedViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);
    }

    // Items fill a row, 8 px apart, and wrap when the next one would cross the edge; hidden ones take no
    // room; an item wider than the row gets a row of its own, cut to the width.
    void flowWrapsAtWidths_data() {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QList<int>>("rows");  // the row of each shown item
        QTest::newRow("all fit exactly") << QList<int>{100, 100, 100} << 316 << 30 << QList<int>{0, 0, 0};
        QTest::newRow("one pixel short") << QList<int>{100, 100, 100} << 315 << 68 << QList<int>{0, 0, 1};
        QTest::newRow("one per row") << QList<int>{100, 100, 100} << 150 << 106 << QList<int>{0, 1, 2};
        QTest::newRow("hidden take no room") << QList<int>{100, -100, 100} << 208 << 30 << QList<int>{0, 0};
        QTest::newRow("wider than the row") << QList<int>{50, 400, 50} << 200 << 106 << QList<int>{0, 1, 2};
        QTest::newRow("empty") << QList<int>{} << 200 << 0 << QList<int>{};
    }
    void flowWrapsAtWidths() {
        QFETCH(QList<int>, widths);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QList<int>, rows);
        FlowBox f(widths);
        QCOMPARE(f.flow->heightForWidth(width), height);
        f.flow->setGeometry(QRect(0, 0, width, height));
        QList<int> got;
        for (QWidget* item : f.items)
            if (!item->isHidden()) {
                got << item->y() / 38;
                if (item->width() <= width)
                    QVERIFY2(item->geometry().right() < width, "an item crosses the right edge");
                if (got.size() > 1 && got.last() != got[got.size() - 2])
                    QCOMPARE(item->x(), 0);  // a new row starts at the left
            }
        QCOMPARE(got, rows);
        QCOMPARE(f.flow->anyShown(), !rows.isEmpty());
    }

    // Before its first geometry a flow sizes itself for its preferred width, so a dialog opens tall enough.
    void flowSizeHintUsesThePreferredWidth() {
        FlowBox f({100, 100, 100});
        f.flow->setPreferredWidth(220);
        QCOMPARE(f.flow->sizeHint(), QSize(220, 68));
        QCOMPARE(f.flow->minimumSize().height(), 68);
        f.flow->clear();
        QCOMPARE(f.flow->count(), 0);
        QVERIFY(!f.flow->anyShown());
    }

    void chipShowsItsTextAsItIs() {
        QWidget parent;
        Chip chip(QStringLiteral("Cut & colour"), &parent, QStringLiteral("serviceChip"));
        QCOMPARE(chip.text(), QStringLiteral("Cut && colour"));  // no keyboard shortcut
        QCOMPARE(chip.accessibleName(), QStringLiteral("Cut & colour"));
        QCOMPARE(chip.label(), QStringLiteral("Cut & colour"));
        QVERIFY(chip.isCheckable());
        QCOMPARE(chip.property("chip").toBool(), true);
        QCOMPARE(chip.objectName(), QStringLiteral("serviceChip"));
        QVERIFY(!Chip(QStringLiteral("x"), &parent, {}, false).isCheckable());
        QVERIFY(!statusDot(Qt::green).isNull());
    }

    // The segments share one outline: first, middle, last (or "only" for one).
    void segmentsShareOneOutline() {
        QWidget parent;
        SegmentedChoice* c = periods(&parent);
        QStringList parts;
        for (int i = 0; i < c->count(); ++i)
            parts << c->button(i)->property("segment").toString();
        QCOMPARE(parts, (QStringList{"first", "middle", "middle", "last"}));
        SegmentedChoice one({{QStringLiteral("a"), QStringLiteral("A")}}, QStringLiteral("a"), &parent);
        QCOMPARE(one.button(0)->property("segment").toString(), QStringLiteral("only"));
        QVERIFY(c->button(2)->icon().isNull() == false);
        QVERIFY(c->button(0)->icon().isNull());
    }

    // Keys move the selection along the enabled options and say so once per move; the ends stop them.
    void segmentKeyboard_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("signalled");
        QTest::newRow("right") << "week" << QList<int>{Qt::Key_Right} << "month" << QStringList{"month"};
        QTest::newRow("left") << "week" << QList<int>{Qt::Key_Left} << "day" << QStringList{"day"};
        QTest::newRow("down is right") << "day" << QList<int>{Qt::Key_Down, Qt::Key_Down} << "month"
                                       << QStringList{"week", "month"};
        QTest::newRow("stops at the end") << "year" << QList<int>{Qt::Key_Right} << "year" << QStringList{};
        QTest::newRow("stops at the start") << "day" << QList<int>{Qt::Key_Up} << "day" << QStringList{};
        QTest::newRow("home") << "month" << QList<int>{Qt::Key_Home} << "day" << QStringList{"day"};
        QTest::newRow("end") << "day" << QList<int>{Qt::Key_End} << "year" << QStringList{"year"};
        QTest::newRow("end when there") << "year" << QList<int>{Qt::Key_End} << "year" << QStringList{};
    }
    void segmentKeyboard() {
        QFETCH(QString, start);
        QFETCH(QList<int>, keys);
        QFETCH(QString, value);
        QFETCH(QStringList, signalled);
        QWidget window;
        ThemeScope::apply(&window, TavimoTheme::light(std::nullopt, false));
        SegmentedChoice* c = periods(&window, start);
        QStringList got;
        connect(c, &SegmentedChoice::changed, c, [&got](const QString& v) { got << v; });
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        c->button(c->currentIndex())->setFocus();
        for (int key : keys)
            QTest::keyClick(c->button(c->currentIndex()), Qt::Key(key));
        QCOMPARE(c->value(), value);
        QCOMPARE(got, signalled);
        QVERIFY(c->button(c->currentIndex())->hasFocus());
        for (int i = 0; i < c->count(); ++i)
            QCOMPARE(c->button(i)->isChecked(), i == c->currentIndex());
    }

    // A disabled option is stepped over and cannot be clicked; Tab reaches only the selected option.
    void segmentSkipsDisabledAndHasOneTabStop() {
        QWidget window;
        SegmentedChoice* c = periods(&window, QStringLiteral("day"));
        c->setOptionEnabled(QStringLiteral("week"), false);
        QSignalSpy spy(c, &SegmentedChoice::changed);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        c->button(0)->setFocus();
        QTest::keyClick(c->button(0), Qt::Key_Right);
        QCOMPARE(c->value(), QStringLiteral("month"));
        QTest::mouseClick(c->button(1), Qt::LeftButton);
        QCOMPARE(c->value(), QStringLiteral("month"));
        QCOMPARE(spy.count(), 1);
        int stops = 0;
        for (int i = 0; i < c->count(); ++i)
            stops += (c->button(i)->focusPolicy() & Qt::TabFocus) ? 1 : 0;
        QCOMPARE(stops, 1);
        QVERIFY(c->button(2)->focusPolicy() & Qt::TabFocus);
    }

    // A click selects and says so; a click on the selected option keeps it; setValue is silent, and a
    // value no option has selects none.
    void segmentClicksAndSetValue() {
        QWidget window;
        SegmentedChoice* c = periods(&window);
        QSignalSpy spy(c, &SegmentedChoice::changed);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(c->button(0), Qt::LeftButton);
        QCOMPARE(c->value(), QStringLiteral("day"));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("day"));
        QTest::mouseClick(c->button(0), Qt::LeftButton);
        QVERIFY(c->button(0)->isChecked());
        QCOMPARE(spy.count(), 1);
        c->setValue(QStringLiteral("year"));
        QCOMPARE(c->currentIndex(), 3);
        c->setValue(QStringLiteral("decade"));
        QCOMPARE(c->currentIndex(), -1);
        QCOMPARE(c->value(), QString());
        for (int i = 0; i < c->count(); ++i)
            QVERIFY(!c->button(i)->isChecked());
        QCOMPARE(spy.count(), 1);
    }

    // The corner action sits at the top right inside the card, is named for screen readers and calls back;
    // the label wraps earlier to make room; an empty icon takes it away.
    void statTileCornerAction() {
        QWidget window;
        ThemeScope::apply(&window, TavimoTheme::light(std::nullopt, false));
        auto* tile = new StatTile(QStringLiteral("Monthly target reached so far"), QStringLiteral("₹2,40,000"), {}, {},
                                  std::nullopt, &window);
        const int plain = tile->heightForWidth(200);
        int clicks = 0;
        QToolButton* action = tile->setAction(QStringLiteral("edit"), QStringLiteral("Edit target"), [&clicks] { ++clicks; });
        QVERIFY(action);
        QCOMPARE(tile->action(), action);
        QCOMPARE(action->accessibleName(), QStringLiteral("Edit target"));
        QVERIFY(tile->heightForWidth(200) >= plain);
        tile->setGeometry(0, 0, 200, tile->heightForWidth(200));
        window.resize(240, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(tile->rect().contains(action->geometry()));
        QVERIFY(action->geometry().left() > tile->width() / 2);
        QVERIFY(action->geometry().top() < tile->height() / 2);
        QTest::mouseClick(action, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        QVERIFY(!tile->setAction({}, {}, {}));
        QVERIFY(!tile->action());
        QVERIFY(!tile->findChild<QToolButton*>());
    }
};

QTEST_MAIN(TestSharedViews)
#include "test_shared_views.moc"
