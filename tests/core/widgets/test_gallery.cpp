// Renders every shared view in the light, dense light and dark themes, around the default brand and two
// salon brands (a very light and a very dark one), to PNGs under TAVIMO_SHOTS for review by eye.

#include "platform/reduce_motion.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"
#include "widgets/backdrop.h"
#include "widgets/brand.h"
#include "widgets/common.h"
#include "widgets/sign_out.h"
#include "widgets/icons.h"
#include "widgets/salon_art.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;

namespace {

// One theme to render. The name serves as both the test row's tag and the ending of the picture's
// file name, so two variants with the same name would overwrite each other's pictures.
struct Variant {
    QString name;
    ThemeData theme;
};

// Three brands times three themes give nine variants, grouped by brand: index 0 is light-default,
// 1 dense-default, 2 dark-default, 3 light-cream and so on up to 8, dark-plum. The test rows hold
// only an index into this list, so the order has to be the same on each call.
QList<Variant> variants() {
    QList<Variant> out;
    const QList<std::pair<QString, std::optional<QColor>>> brands = {
        {QStringLiteral("default"), std::nullopt},
        {QStringLiteral("cream"), QColor(0xF5, 0xF0, 0xE6)},
        {QStringLiteral("plum"), QColor(0x1A, 0x10, 0x33)},
    };
    for (const auto& [name, brand] : brands) {
        // Each brand is passed as it is, however pale or deep. The theme adjusts it for its mode,
        // so the primary colour in v.theme can differ from the brand given here.
        out.append({QStringLiteral("light-") + name, TavimoTheme::light(brand, false)});
        out.append({QStringLiteral("dense-") + name, TavimoTheme::light(brand, true)});
        out.append({QStringLiteral("dark-") + name, TavimoTheme::dark(brand)});
    }
    return out;
}

// True when some pixel of the widget's picture lies within a few steps of the colour: the pictures are for the
// eye, these checks make sure the theme reached the views at all.
bool paints(QWidget* widget, const QColor& colour) {
    // RGB32 stores each pixel as one 32-bit QRgb, which is what makes the cast of the scan line
    // below valid. Another format could have a different pixel size and the loop would read the
    // wrong bytes.
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Alpha is dropped, so a translucent colour would be compared as if it were opaque. With three
    // steps of tolerance per channel, E8205E matches red 229 to 235, green 29 to 35 and blue 91 to
    // 97.
    const QRgb want = colour.rgb();
    // The bounds come from the image and not from the widget, since on a scaled screen the picture
    // has more pixels than the widget has units.
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAbs(qRed(line[x]) - qRed(want)) <= 3 && qAbs(qGreen(line[x]) - qGreen(want)) <= 3 &&
                qAbs(qBlue(line[x]) - qBlue(want)) <= 3)
                return true;
    }
    return false;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    // Style sheet selectors can match on dynamic properties like this one. It is set before the
    // label is first shown; changing it on a label already polished would need a fresh polish to
    // take effect.
    l->setProperty("tone", "muted");
    return l;
}

// A page in the theme's background that holds one row of views per section.
class Page : public QWidget {
public:
    explicit Page(const ThemeData& theme) {
        // Asks Qt to draw this widget's background from the style sheet. The page checks at the
        // end of the tests look for that background colour.
        setAttribute(Qt::WA_StyledBackground);
        setProperty("surface", "page");
        // The theme sits on the page itself, so the views added below find it as their nearest
        // scope and several pages with different themes can follow each other in one run.
        ThemeScope::apply(this, theme);
        layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        layout->setSpacing(14);
    }
    // Adds a caption and, below it, an empty horizontal layout for the caller to fill. The page's
    // layout owns the returned one, so the caller must not delete it. An empty title still adds a
    // caption label, just without text.
    QHBoxLayout* row(const QString& title) {
        layout->addWidget(caption(title, this));
        auto* r = new QHBoxLayout;
        r->setSpacing(16);
        layout->addLayout(r);
        return r;
    }
    // Hides QWidget::layout() inside this class. It is public so that a test can add a full-width
    // view without going through row().
    QVBoxLayout* layout;
};

}  // namespace

// Each row builds a fresh page on the stack, shows it, saves its picture and only then checks
// pixels, so a failed check still leaves the picture to look at. Views made with the page as
// parent go when the page does.
class TestGallery : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test function, so the environment, the asset folder and the still
    // frames are in place before any view is built.
    void initTestCase() {
        test::prepareEnvironment();
        setAssetDataDir(test::dataDir());
        ReduceMotion::setOverride(true);  // still frames: the pictures show the resting state
    }

    // The column carries an index, which needs no meta-type, where a Variant would have to be
    // registered. The test function builds the list again and picks its entry from it.
    void brandAndControls_data() {
        QTest::addColumn<int>("index");
        const auto all = variants();
        for (int i = 0; i < all.size(); ++i)
            QTest::newRow(qPrintable(all[i].name)) << i;
    }
    void brandAndControls() {
        QFETCH(int, index);
        const Variant v = variants()[index];
        Page page(v.theme);

        auto* brand = page.row(QStringLiteral("Brand"));
        brand->addWidget(new TavimoLogo(48, false, &page));
        // The second logo gets a box with a fixed pink ground, so this one sample has the same
        // backdrop in all nine pictures, whatever the brand.
        auto* whiteBox = new QWidget(&page);
        whiteBox->setAttribute(Qt::WA_StyledBackground);
        whiteBox->setStyleSheet(QStringLiteral("background: #E8205E; border-radius: 12px;"));
        auto* wl = new QHBoxLayout(whiteBox);
        wl->addWidget(new TavimoLogo(40, true, whiteBox));
        brand->addWidget(whiteBox);
        brand->addWidget(new TavimoWordmark(20, QStringLiteral("Manager"), false, &page));
        brand->addWidget(new TavimoLoader(64, &page));
        brand->addWidget(new TavimoSpinner(28, std::nullopt, &page));
        // The spinner before this one is given no colour, while this one is handed the theme's
        // primary, so the picture holds both ways of colouring it.
        brand->addWidget(new TavimoSpinner(10, v.theme.colors.primary, &page));
        brand->addStretch();

        auto* buttons = page.row(QStringLiteral("Buttons"));
        auto* cta = new GradientButton(QStringLiteral("Create salon"), &page);
        cta->setIconName(QStringLiteral("add"));
        buttons->addWidget(cta);
        auto* busy = new GradientButton(QStringLiteral("Saving"), &page);
        busy->setLoading(true);
        buttons->addWidget(busy);
        // No variant property is set, so this shows the plain push button of the theme. The colour
        // checks at the end are made on it.
        auto* filled = new QPushButton(QStringLiteral("Filled"), &page);
        buttons->addWidget(filled);
        // The same word is the caption and the property value, so each button in the picture names
        // the style it should show.
        for (const char* variant : {"outlined", "text", "tonal", "danger"}) {
            auto* b = new QPushButton(QString::fromLatin1(variant), &page);
            b->setProperty("variant", variant);
            buttons->addWidget(b);
        }
        auto* disabled = new QPushButton(QStringLiteral("Disabled"), &page);
        disabled->setEnabled(false);
        buttons->addWidget(disabled);
        buttons->addStretch();

        auto* chips = page.row(QStringLiteral("Chips, segments, checks"));
        // Only the middle chip starts checked. The chips are separate checkable buttons with no
        // group between them, so nothing here enforces a single choice.
        for (int i = 0; i < 3; ++i) {
            auto* c = new QPushButton(QStringList{"All", "Unpaid", "Paid"}[i], &page);
            c->setProperty("chip", true);
            c->setCheckable(true);
            c->setChecked(i == 1);
            chips->addWidget(c);
        }
        chips->addSpacing(12);
        const QStringList segs{"first", "middle", "last"};
        auto* segRow = new QHBoxLayout;
        // The three segments touch, and each is told its place in the row, so the ends and the
        // middle can be drawn differently.
        segRow->setSpacing(0);
        for (int i = 0; i < 3; ++i) {
            auto* s = new QPushButton(QStringList{"Day", "Week", "Month"}[i], &page);
            s->setProperty("segment", segs[i]);
            s->setCheckable(true);
            s->setChecked(i == 0);
            segRow->addWidget(s);
        }
        chips->addLayout(segRow);
        auto* cb = new QCheckBox(QStringLiteral("Remember me"), &page);
        cb->setChecked(true);
        chips->addWidget(cb);
        chips->addWidget(new QCheckBox(QStringLiteral("Unchecked"), &page));
        // Still an ordinary QCheckBox: the property alone marks it as a switch, and its checked
        // state works as in the boxes before it.
        auto* sw = new QCheckBox(QStringLiteral("Switch on"), &page);
        sw->setProperty("switch", true);
        sw->setChecked(true);
        chips->addWidget(sw);
        auto* sw2 = new QCheckBox(QStringLiteral("Switch off"), &page);
        sw2->setProperty("switch", true);
        chips->addWidget(sw2);
        chips->addStretch();

        auto* fields = page.row(QStringLiteral("Fields"));
        auto* name = new QLineEdit(&page);
        name->setPlaceholderText(QStringLiteral("Customer name"));
        fields->addWidget(name);
        auto* focused = new QLineEdit(QStringLiteral("Focused"), &page);
        fields->addWidget(focused);
        auto* error = new QLineEdit(QStringLiteral("Bad phone"), &page);
        error->setProperty("error", true);
        fields->addWidget(error);
        auto* combo = new QComboBox(&page);
        combo->addItems({QStringLiteral("Everyone"), QStringLiteral("VIP")});
        fields->addWidget(combo);

        auto* lists = page.row(QStringLiteral("Tabs, table"));
        auto* tabs = new QTabBar(&page);
        tabs->addTab(QStringLiteral("Profile"));
        tabs->addTab(QStringLiteral("Branding"));
        tabs->addTab(QStringLiteral("Branches"));
        tabs->setCurrentIndex(1);
        lists->addWidget(tabs, 0, Qt::AlignTop);
        // A view does not own its model, so the model is given the page as parent. The items put
        // into it belong to the model.
        auto* model = new QStandardItemModel(3, 3, &page);
        model->setHorizontalHeaderLabels({QStringLiteral("Customer"), QStringLiteral("Phone"), QStringLiteral("Visits")});
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                model->setItem(r, c, new QStandardItem(QStringLiteral("Row %1 · %2").arg(r + 1).arg(c + 1)));
        auto* table = new QTableView(&page);
        table->setModel(model);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        // Selects the second row, so the picture shows selected and plain rows together.
        table->selectRow(1);
        table->setFixedHeight(150);
        lists->addWidget(table, 1);

        auto* art = page.row(QStringLiteral("Salon objects: solid, then outline on the brand"));
        // Walks the enum by number from 0 to Sparkle, so it relies on the values having no gaps
        // and on Sparkle being the last. An object added after Sparkle would be left out here and
        // in the outline loop below.
        for (int i = 0; i <= int(SalonObject::Sparkle); ++i)
            art->addWidget(new SalonObjectView(SalonObject(i), 56, v.theme.colors.primary, false, &page));
        auto* outlineBox = new QWidget(&page);
        outlineBox->setAttribute(Qt::WA_StyledBackground);
        outlineBox->setProperty("surface", "container");
        outlineBox->setStyleSheet(QStringLiteral("background: #E8205E; border-radius: 12px;"));
        auto* ol = new QHBoxLayout(outlineBox);
        for (int i = 0; i <= int(SalonObject::Sparkle); ++i)
            ol->addWidget(new SalonObjectView(SalonObject(i), 40, Qt::black, true, outlineBox));
        // Goes into the page's own layout and not into the row, so the outlined objects take a
        // line of their own under the solid ones.
        page.layout->addWidget(outlineBox);
        // Takes up the spare height, so the rows keep to the top and are not spread over the page.
        page.layout->addStretch();

        page.resize(1100, 820);
        page.show();
        // Asks for focus by name, so it does not fall to whichever control comes first. A window
        // can be exposed without being active, so no check below depends on the focus being
        // visible.
        focused->setFocus();
        // Waits until the window is really on screen, when layouts and styles have been applied. A
        // picture taken earlier could show views that have no final size yet.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        test::saveShot(&page, QStringLiteral("gallery-brand-") + v.name);
        QVERIFY(paints(&page, v.theme.colors.background));
        // Grabbing only the button matters: the page also holds other views in the primary colour,
        // and they would satisfy this check even if the button were unstyled.
        QVERIFY2(paints(filled, v.theme.colors.primary), "the filled button is not in the brand");
        // Blended edge pixels of the glyphs do not count, but one pixel of solid text colour
        // inside a stroke is enough.
        QVERIFY2(paints(filled, v.theme.colors.onPrimary), "the filled button's text is not on-primary");
        QVERIFY2(paints(error, v.theme.colors.error), "a field in error has no error border");
        QVERIFY(tabs->isVisible() && table->isVisible() && cta->isVisible());

        // Declared after the page, so it is destroyed first and has left the page's children by
        // the time the page deletes them. The other order would have the page delete an object on
        // the stack.
        QMenu menu(&page);
        menu.addAction(Icons::icon(QStringLiteral("person"), v.theme.colors.onSurfaceVariant, 18), QStringLiteral("Profile"));
        menu.addAction(QStringLiteral("Theme: system"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("Sign out"));
        // popup() returns at once. exec() would wait for a choice, and nobody is there to make
        // one.
        menu.popup(page.mapToGlobal(QPoint(40, 40)));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));
        // Highlights the first entry without a mouse, so the picture shows the hover look as well.
        menu.setActiveAction(menu.actions().first());
        test::saveShot(&menu, QStringLiteral("gallery-menu-") + v.name);
        menu.close();
    }

    // Uses the same nine rows, so both pictures of a variant carry the same name at the end.
    void commonViews_data() { brandAndControls_data(); }
    // Renders the ready-made views, as against the styled Qt controls of brandAndControls. Several
    // get awkward input on purpose: overlong text, blank names, missing captions. Apart from two
    // visibility checks and the background colour, how they cope is judged from the picture.
    void commonViews() {
        QFETCH(int, index);
        const Variant v = variants()[index];
        Page page(v.theme);

        auto* hero = new HeroHeader(QStringLiteral("Glow & Co. Salon"),
                                    QStringLiteral("Profile, branding, branches and links of your salon"),
                                    new SalonAvatar(QStringLiteral("glow & co"), {}, QStringLiteral("#1A1033"), 64, true),
                                    150, &page);
        page.layout->addWidget(hero);

        auto* tiles = page.row(QStringLiteral("Stat tiles"));
        tiles->addWidget(new StatTile(QStringLiteral("Revenue today"), QStringLiteral("₹48,250"),
                                      QStringLiteral("12 bills, 3 unpaid"), QStringLiteral("payments"), std::nullopt, &page));
        // No caption, and a colour of its own where its neighbours pass none.
        tiles->addWidget(new StatTile(QStringLiteral("Walk-ins waiting"), QStringLiteral("7"), {},
                                      QStringLiteral("groups"), QColor(0xFF, 0x8A, 0x1F), &page));
        // All three texts are too long for a tile, and there is no icon. This is the place to look
        // for clipped or overflowing text after a change to the tile's layout.
        tiles->addWidget(new StatTile(QStringLiteral("A very long statistic label that needs two lines and more"),
                                      QStringLiteral("1,234,567,890.00 and more digits"),
                                      QStringLiteral("A caption that also runs on for quite a while to wrap"), {}, std::nullopt, &page));

        auto* action = new StatTile(QStringLiteral("Monthly target"), QStringLiteral("₹2,40,000"),
                                    QStringLiteral("68% reached"), QStringLiteral("trending_up"), std::nullopt, &page);
        // The last argument is left empty, as the tile is only pictured and nothing clicks the
        // action.
        action->setAction(QStringLiteral("edit"), QStringLiteral("Edit target"), {});
        tiles->addWidget(action);

        page.layout->addWidget(caption(QStringLiteral("Flow of chips, segmented choice"), &page));
        auto* flowBox = new QWidget(&page);
        auto* flow = new FlowLayout(flowBox);
        const QStringList names{"Haircut · ₹500 · 30m", "Beard trim · ₹200 · 15m", "Hair spa · ₹1,200 · 45m",
                                "Facial & clean-up · ₹900 · 40m", "Manicure · ₹600 · 30m", "Pedicure · ₹700 · 35m",
                                "Global colour · ₹3,500 · 120m"};
        for (int i = 0; i < names.size(); ++i) {
            auto* chip = new Chip(names[i], flowBox);
            // Two of the seven chips are checked at once, the beard trim and the manicure, so the
            // chips do not exclude each other.
            chip->setChecked(i == 1 || i == 4);
            if (i == 0)
                chip->setIcon(statusDot(QColor(0x16, 0xA3, 0x4A)));
            flow->addWidget(chip);
        }
        // The page is 1200 wide, so without this limit the chips could spread much further before
        // the flow layout had to wrap them.
        flowBox->setMaximumWidth(700);
        page.layout->addWidget(flowBox);
        auto* segments = new QHBoxLayout;
        segments->addWidget(new SegmentedChoice({{QStringLiteral("day"), QStringLiteral("Day")},
                                                 {QStringLiteral("week"), QStringLiteral("Week")},
                                                 {QStringLiteral("month"), QStringLiteral("Month")}},
                                                QStringLiteral("week"), &page));
        auto* withIcons = new SegmentedChoice({{QStringLiteral("list"), QStringLiteral("List"), QStringLiteral("format_list_numbered")},
                                               {QStringLiteral("grid"), QStringLiteral("Calendar"), QStringLiteral("calendar_month")}},
                                              QStringLiteral("list"), &page);
        segments->addWidget(withIcons);
        auto* partly = new SegmentedChoice({{QStringLiteral("cash"), QStringLiteral("Cash")},
                                            {QStringLiteral("card"), QStringLiteral("Card")},
                                            {QStringLiteral("upi"), QStringLiteral("UPI")}},
                                           QStringLiteral("upi"), &page);
        // The option switched off is not the selected one ("upi"), so the picture shows a
        // selected, a free and a disabled option side by side.
        partly->setOptionEnabled(QStringLiteral("card"), false);
        segments->addWidget(partly);
        segments->addStretch();
        page.layout->addLayout(segments);

        auto* pills = page.row(QStringLiteral("Status pills, avatars, select"));
        // StatusColors::booking gives these six statuses six different colours, so pills that look
        // alike in the picture point to a lost mapping.
        for (const char* s : {"pending", "confirmed", "waiting", "in_progress", "completed", "no_show"})
            pills->addWidget(StatusPill::booking(QString::fromLatin1(s), &page));
        pills->addWidget(StatusPill::payment(QStringLiteral("partially_paid"), &page));
        pills->addWidget(StatusPill::employee(QStringLiteral("busy"), &page));
        pills->addWidget(new StatusPill(QStringLiteral("Synced"), QColor(0x16, 0xA3, 0x4A), QStringLiteral("cloud_done"), &page));
        pills->addStretch();
        auto* people = page.row(QString());
        // The three avatars try hard names and colours: leading spaces before an accented letter,
        // a name of nothing but spaces, and a very pale colour with an image address that is not a
        // web one.
        people->addWidget(new SalonAvatar(QStringLiteral("  élan studio"), {}, {}, 44, false, &page));
        people->addWidget(new SalonAvatar(QStringLiteral("   "), {}, QStringLiteral("#16A34A"), 44, true, &page));
        people->addWidget(new SalonAvatar(QStringLiteral("Zara"), QStringLiteral("ftp://example.com/x.png"),
                                          QStringLiteral("#F5F0E6"), 44, false, &page));
        // The starting value equals that of the first option, both a default-built QString. The
        // callback does nothing, since no choice is made here.
        people->addWidget(new TavimoSelect<QString>(QString(), {{QString(), QStringLiteral("Everyone")},
                                                              {QStringLiteral("vip"), QStringLiteral("VIP")}},
                                                    [](const QString&) {}, QStringLiteral("filter_list"), 220, &page));
        people->addStretch();

        auto* bottom = page.row(QStringLiteral("Section, empty state, sign-out"));
        auto* trailing = new QPushButton(QStringLiteral("Edit"), &page);
        trailing->setProperty("variant", "text");
        auto* body = new QLabel(QStringLiteral("Open 9:00 AM – 8:00 PM, Monday to Saturday."), &page);
        // Lets the text break over lines, so the section can shrink to its third of the row and
        // does not push the others aside.
        body->setWordWrap(true);
        bottom->addWidget(new Section(QStringLiteral("Opening hours"), body, trailing, 16, &page), 1, Qt::AlignTop);
        auto* retry = new QPushButton(QStringLiteral("Try again"), &page);
        // This panel, the section before it and the dialog after it have the same stretch of 1, so
        // they share out the spare width of the row evenly.
        bottom->addWidget(new EmptyState(QStringLiteral("cloud_off"), QStringLiteral("You are offline"),
                                         QStringLiteral("Could not reach Tavimo. Check your internet connection."),
                                         retry, std::nullopt, &page), 1);
        // A plain frame inside the page stands in for a dialog window, so the sign-out panel
        // appears in the same picture and no modal loop holds up the test.
        auto* dialog = new QFrame(&page);
        dialog->setProperty("dialog", true);
        auto* dl = new QVBoxLayout(dialog);
        dl->setContentsMargins(24, 24, 24, 24);
        dl->addWidget(new SignOutPanel(QStringLiteral("Unsynced drafts stay on this computer and sync after you sign in again."), dialog));
        bottom->addWidget(dialog, 1);

        page.resize(1200, 1120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Asked for once the page is exposed at its final size, and right before the picture is
        // taken.
        showToast(&page, QStringLiteral("Saved"));
        test::saveShot(&page, QStringLiteral("gallery-common-") + v.name);
        QVERIFY(paints(&page, v.theme.colors.background));
        // isVisible() is true only when the ancestors are shown as well, so this also proves that
        // the button handed to the empty state ended up in a visible place.
        QVERIFY(retry->isVisible() && dialog->isVisible());
    }

    // Needs no themes: the two modes run in one loop, each with its own backdrop, which is
    // destroyed before the next begins. A failure in the first, the dark one, ends the function
    // and the bright one is not tried.
    void backdrops() {
        for (bool light : {false, true}) {
            TavimoBackdrop backdrop(light);
            // The bright mode takes a different set of floaters and a last argument of 0.35 where
            // the dark mode takes 1.0.
            auto* floaters = new SalonFloaters(light ? SalonFloaters::headerSet() : SalonFloaters::signInSet(),
                                               light, light ? 0.35 : 1.0);
            backdrop.setChild(floaters);
            backdrop.resize(1100, 700);
            backdrop.show();
            QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
            test::saveShot(&backdrop, QStringLiteral("gallery-backdrop-") + (light ? "bright" : "dark"));
            QVERIFY(floaters->isVisible());
            const QImage picture = backdrop.grab().toImage();
            // Fails only when the near corner, the centre and the far corner all have the same
            // colour; at 1100 by 700 and no scaling these are (2, 2), (550, 350) and (1097, 697).
            // One comparison alone could fail by chance, since two points of a varied picture may
            // match.
            QVERIFY2(picture.pixel(2, 2) != picture.pixel(picture.width() / 2, picture.height() / 2) ||
                         picture.pixel(2, 2) != picture.pixel(picture.width() - 3, picture.height() - 3),
                     "the backdrop painted one flat colour");
        }
    }
};

// Widgets and their pictures need a full application object, which this macro creates before
// running the tests.
QTEST_MAIN(TestGallery)
#include "test_gallery.moc"
