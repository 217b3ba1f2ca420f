/*
 * Pins the theme's colour rules with exact values and then checks that they reach live widgets and
 * the stored preference. Brand colours go through safeBrand, isDark and onColor, and the schemes
 * built from them are compared role by role. ThemeScope then hands those schemes to a small widget
 * tree, where the nearest scope above a widget decides and a counting widget sees the change
 * events. The preference tests share one key in Settings::instance(), so each puts that key into a
 * known state first, after initTestCase has prepared the environment.
 */
#include "platform/settings.h"
#include "support/test_env.h"
#include "theme/status_colors.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace tavimo;

// addColumn and QFETCH carry Brightness through Qt's meta-type system. The macro has to stand
// outside any namespace and use the full type name.
Q_DECLARE_METATYPE(tavimo::Brightness)

namespace {
// All three parts run from 0 to 1, hue included, so 0.6 is 216 degrees.
QColor hsl(float h, float s, float l) { return QColor::fromHslF(h, s, l); }
// fromRgba keeps the top byte as alpha, whereas building a QColor straight from a QRgb would drop
// it and give an opaque colour.
QColor argb(QRgb v) { return QColor::fromRgba(v); }

// Counts the theme-change events a widget receives.
class EventCounter : public QWidget {
public:
    using QWidget::QWidget;
    int themeEvents = 0;

protected:
    // The event is counted and still passed on, so QWidget's own handling is not cut off by the
    // counter.
    bool event(QEvent* e) override {
        if (e->type() == ThemeScope::changeEvent())
            ++themeEvents;
        return QWidget::event(e);
    }
};
}  // namespace

class TestTheme : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { test::prepareEnvironment(); }

    // In light mode a lightness above 0.55 becomes 0.45 and one below 0.18 becomes 0.28; in dark
    // mode one below 0.45 becomes 0.62. The rows at exactly 0.55, 0.18 and 0.45 come back
    // unchanged, so the comparisons are strict.
    void safeBrand_data() {
        QTest::addColumn<QColor>("input");
        QTest::addColumn<Brightness>("mode");
        QTest::addColumn<double>("lightness");  // expected HSL lightness; -1: the colour comes back unchanged
        QTest::newRow("white, light") << QColor(Qt::white) << Brightness::Light << 0.45;
        QTest::newRow("black, light") << QColor(Qt::black) << Brightness::Light << 0.28;
        QTest::newRow("black, dark") << QColor(Qt::black) << Brightness::Dark << 0.62;
        QTest::newRow("white, dark") << QColor(Qt::white) << Brightness::Dark << -1.0;
        QTest::newRow("exactly 0.55, light") << hsl(0.6f, 0.7f, 0.55f) << Brightness::Light << -1.0;
        QTest::newRow("exactly 0.18, light") << hsl(0.6f, 0.7f, 0.18f) << Brightness::Light << -1.0;
        QTest::newRow("exactly 0.45, dark") << hsl(0.6f, 0.7f, 0.45f) << Brightness::Dark << -1.0;
        QTest::newRow("just above 0.55, light") << hsl(0.6f, 0.7f, 0.56f) << Brightness::Light << 0.45;
        QTest::newRow("just below 0.18, light") << hsl(0.6f, 0.7f, 0.17f) << Brightness::Light << 0.28;
        QTest::newRow("just below 0.45, dark") << hsl(0.6f, 0.7f, 0.44f) << Brightness::Dark << 0.62;
        // The highest channel is 245 and the lowest 230, so the lightness is 475/510, about 0.93,
        // which is over the light limit of 0.55.
        QTest::newRow("pale cream, light") << argb(0xFFF5F0E6) << Brightness::Light << 0.45;
        QTest::newRow("deep plum, dark") << argb(0xFF1A1033) << Brightness::Dark << 0.62;
        // With channels from 32 to 232 the lightness is 264/510, about 0.52, which lies inside the
        // light range and is left alone.
        QTest::newRow("mid pink, both") << argb(0xFFE8205E) << Brightness::Light << -1.0;
    }
    void safeBrand() {
        QFETCH(QColor, input);
        QFETCH(Brightness, mode);
        QFETCH(double, lightness);
        const QColor out = TavimoTheme::safeBrand(input, mode);
        if (lightness < 0) {
            QCOMPARE(out.rgba(), input.rgba());
            return;
        }
        // One 8-bit step in the highest or lowest channel moves the lightness by 1/510, about
        // 0.002, so the tolerance allows for that rounding but not for a different target.
        QVERIFY2(qAbs(out.lightnessF() - lightness) < 0.003, qPrintable(QString::number(out.lightnessF())));
        // Hue, saturation and opacity stay.
        if (input.hslSaturationF() > 0.05f) {
            QVERIFY(qAbs(out.hslHueF() - input.toHsl().hslHueF()) < 0.01);
            QVERIFY(qAbs(out.hslSaturationF() - input.toHsl().hslSaturationF()) < 0.02);
        }
        QCOMPARE(out.alpha(), input.alpha());
    }

    void onPrimaryChoice_data() {
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QRgb>("text");
        QTest::newRow("bright yellow") << argb(0xFFFFEB3B) << false << QRgb(tokens::ink);
        QTest::newRow("deep red") << argb(0xFF8B0000) << true << QRgb(tokens::white);
        QTest::newRow("light default brand") << argb(0xFFE8205E) << true << QRgb(tokens::white);
        QTest::newRow("dark default brand") << argb(0xFFFF6B95) << false << QRgb(tokens::ink);
        QTest::newRow("white") << QColor(Qt::white) << false << QRgb(tokens::ink);
        QTest::newRow("black") << QColor(Qt::black) << true << QRgb(tokens::white);
    }
    // The two answers must agree: a fill that isDark reports as dark takes white text, and any
    // other fill here takes ink.
    void onPrimaryChoice() {
        QFETCH(QColor, fill);
        QFETCH(bool, dark);
        QFETCH(QRgb, text);
        QCOMPARE(TavimoTheme::isDark(fill), dark);
        QCOMPARE(TavimoTheme::onColor(fill).rgba(), text);
    }

    void schemes() {
        const ThemeData light = TavimoTheme::light();
        QCOMPARE(light.colors.primary.rgba(), QRgb(0xFFE8205E));
        QCOMPARE(light.colors.onPrimary.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(light.colors.surface.rgba(), QRgb(0xFFFFFFFF));
        QCOMPARE(light.colors.background.rgba(), QRgb(0xFFF6F7FA));
        QCOMPARE(light.colors.onSurfaceVariant.rgba(), QRgb(0xFF6B7085));
        QCOMPARE(light.fieldFill.rgba(), QRgb(0xFFFFFFFF));
        // 10 % of E8205E over white.
        QCOMPARE(light.colors.primaryContainer.rgba(), qRgb(253, 233, 239));
        QVERIFY(!light.dense);
        QCOMPARE(light.buttonHeight, 54);
        QCOMPARE(light.fieldPaddingV, 16);

        // No brand means the default one. Only the density differs from the scheme above, taking
        // the button height from 54 to 42 and the field padding from 16 to 12.
        const ThemeData dense = TavimoTheme::light(std::nullopt, true);
        QVERIFY(dense.dense);
        QCOMPARE(dense.buttonHeight, 42);
        QCOMPARE(dense.fieldPaddingV, 12);

        // Dark comes out dense without being asked, unlike light.
        const ThemeData dark = TavimoTheme::dark();
        QVERIFY(dark.isDark());
        QVERIFY(dark.dense);
        QCOMPARE(dark.colors.primary.rgba(), QRgb(0xFFFF6B95));
        QCOMPARE(dark.colors.onPrimary.rgba(), QRgb(tokens::ink));
        QCOMPARE(dark.colors.surface.rgba(), QRgb(0xFF161826));
        QCOMPARE(dark.colors.background.rgba(), QRgb(0xFF0D0E18));
        QCOMPARE(dark.fieldFill.rgba(), QRgb(0xFF1F2233));
        // The dark container stays translucent, with alpha 56 (0.22 * 255 = 56.1), so its look
        // depends on what lies below it. The light one is already mixed with white and opaque.
        QCOMPARE(dark.colors.primaryContainer.alpha(), qRound(0.22 * 255));

        // A salon brand goes through safeBrand for the mode; the default brands do not.
        const ThemeData cream = TavimoTheme::light(argb(0xFFF5F0E6));
        QVERIFY(qAbs(cream.colors.primary.lightnessF() - 0.45) < 0.003);
        // The text colour is chosen for the adjusted brand, not for the pale colour that was
        // passed in. Choosing it from the input would judge a fill that is not on screen.
        QCOMPARE(cream.colors.onPrimary.rgba(), TavimoTheme::onColor(cream.colors.primary).rgba());
        const ThemeData plum = TavimoTheme::dark(argb(0xFF1A1033));
        QVERIFY(qAbs(plum.colors.primary.lightnessF() - 0.62) < 0.003);

        // The palette and the sheet carry the roles.
        QCOMPARE(dark.palette().color(QPalette::Window), dark.colors.background);
        QCOMPARE(dark.palette().color(QPalette::Highlight), dark.colors.primary);
        // The sheet spells the primary E8205E in decimal, with alpha, so a change in how colours
        // are written out fails here too.
        QVERIFY(light.styleSheet().contains(QStringLiteral("rgba(232, 32, 94, 255)")));
        QVERIFY(light.styleSheet() != dense.styleSheet());
    }

    void textStyles() {
        QCOMPARE(ThemeData::text(TextRole::HeadlineLarge).family, ThemeData::headingFamily());
        QCOMPARE(ThemeData::text(TextRole::HeadlineLarge).weight, 800);
        QCOMPARE(ThemeData::text(TextRole::TitleMedium).family, ThemeData::bodyFamily());
        QCOMPARE(ThemeData::text(TextRole::TitleMedium).weight, 700);
        QCOMPARE(ThemeData::text(TextRole::BodyMedium).lineHeight, 1.45);
        const QFont f = ThemeData::font(TextRole::DisplaySmall);
        QCOMPARE(f.pixelSize(), 36);
        QCOMPARE(f.letterSpacing(), -1.0);
    }

    // Matching is exact, including case: "Completed" and a made-up status both fall back to the
    // same grey as cancelled and no_show.
    void statusColors_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QRgb>("booking");
        QTest::newRow("pending") << "pending" << QRgb(0xFFD97706);
        QTest::newRow("paused") << "paused" << QRgb(0xFFD97706);
        QTest::newRow("confirmed") << "confirmed" << QRgb(0xFF2563EB);
        QTest::newRow("waiting") << "waiting" << QRgb(0xFF6A4DFF);
        QTest::newRow("checked_in") << "checked_in" << QRgb(0xFF6A4DFF);
        QTest::newRow("assigned") << "assigned" << QRgb(0xFFB5520A);
        QTest::newRow("in_progress") << "in_progress" << QRgb(0xFFE8205E);
        QTest::newRow("completed") << "completed" << QRgb(0xFF16A34A);
        QTest::newRow("cancelled") << "cancelled" << QRgb(0xFF6B7085);
        QTest::newRow("no_show") << "no_show" << QRgb(0xFF6B7085);
        QTest::newRow("unknown") << "teleported" << QRgb(0xFF6B7085);
        QTest::newRow("other case") << "Completed" << QRgb(0xFF6B7085);
    }
    void statusColors() {
        QFETCH(QString, status);
        QFETCH(QRgb, booking);
        QCOMPARE(StatusColors::booking(status).rgba(), booking);
    }

    void scopesNest() {
        QWidget outer;
        auto* inner = new QWidget(&outer);
        auto* leaf = new EventCounter(inner);
        auto* outside = new QLabel(&outer);
        const ThemeData dark = TavimoTheme::dark();
        const ThemeData salon = TavimoTheme::light(argb(0xFF1A1033), true);

        // Before any scope is applied the lookup finds none above the leaf and answers with the
        // fallback theme.
        QCOMPARE(ThemeScope::of(leaf).colors.primary, ThemeScope::fallback().colors.primary);
        ThemeScope::apply(&outer, dark);
        ThemeScope::apply(inner, salon);
        QCOMPARE(ThemeScope::of(leaf).colors.primary, salon.colors.primary);
        QCOMPARE(ThemeScope::of(outside).colors.primary, dark.colors.primary);
        QCOMPARE(ThemeScope::of(&outer).brightness, Brightness::Dark);
        QCOMPARE(leaf->palette().color(QPalette::Window), salon.colors.background);
        QCOMPARE(outside->palette().color(QPalette::Window), dark.colors.background);

        // Re-applying the outer scope leaves the inner one alone but tells every widget below.
        const int before = leaf->themeEvents;
        ThemeScope::apply(&outer, TavimoTheme::light());
        QCOMPARE(ThemeScope::of(leaf).colors.primary, salon.colors.primary);
        QCOMPARE(leaf->palette().color(QPalette::Window), salon.colors.background);
        // Exactly one more event: the leaf is told although its own colours did not change, and it
        // is not told twice for sitting under two scopes.
        QCOMPARE(leaf->themeEvents, before + 1);

        // Menus opened inside a scope get a translucent window, so their rounded corners show.
        auto* menu = new QMenu(leaf);
        // Polishing normally waits until a widget is first shown. Forcing it lets the attribute be
        // checked without opening the menu.
        menu->ensurePolished();
        QVERIFY(menu->testAttribute(Qt::WA_TranslucentBackground));

        ThemeScope::clear(inner);
        QVERIFY(!ThemeScope::isScope(inner));
        // With the inner scope gone the leaf resolves to the outer one, which by now is the light
        // theme applied above and no longer the dark one.
        QCOMPARE(ThemeScope::of(leaf).colors.primary, TavimoTheme::light().colors.primary);
        ThemeScope::apply(nullptr, dark);  // harmless
    }

    void preference_data() {
        QTest::addColumn<QString>("stored");  // "<none>": nothing stored
        QTest::addColumn<int>("mode");
        QTest::newRow("nothing") << "<none>" << int(ThemeMode::System);
        QTest::newRow("system") << "system" << int(ThemeMode::System);
        QTest::newRow("light") << "light" << int(ThemeMode::Light);
        QTest::newRow("dark") << "dark" << int(ThemeMode::Dark);
        QTest::newRow("other case") << "Dark" << int(ThemeMode::System);
        QTest::newRow("unknown") << "blue" << int(ThemeMode::System);
        QTest::newRow("empty") << "" << int(ThemeMode::System);
    }
    // Puts a raw value in the settings, loads it into a preference that already holds another
    // mode, and checks the mode that comes out. Missing, unknown, empty and differently cased
    // values all end as System.
    void preference() {
        QFETCH(QString, stored);
        QFETCH(int, mode);
        if (stored == QLatin1String("<none>"))
            Settings::instance().remove(Settings::themeKey);
        else
            Settings::instance().setText(Settings::themeKey, stored);
        ThemePreference pref(Settings::themeKey);
        pref.set(ThemeMode::Light);  // start away from system, so a load back to system shows
        // set() has just written its own mode under the key, so the row's value must be put back
        // before load() reads it.
        Settings::instance().remove(Settings::themeKey);
        if (stored != QLatin1String("<none>"))
            Settings::instance().setText(Settings::themeKey, stored);
        QSignalSpy spy(&pref, &ThemePreference::changed);
        pref.load();
        QCOMPARE(int(pref.mode()), mode);
        // load() announces its result even when the mode stays the same: the "light" row starts at
        // Light, ends at Light and still counts one signal. set() behaves differently, as
        // preferenceSet shows.
        QCOMPARE(spy.count(), 1);
    }

    void preferenceSet() {
        Settings::instance().remove(Settings::themeKey);
        ThemePreference pref(Settings::themeKey);
        // With the key removed this settles on System, so setting Dark below is a real change and
        // has to signal.
        pref.load();
        QSignalSpy spy(&pref, &ThemePreference::changed);
        pref.set(ThemeMode::Dark);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(Settings::instance().text(Settings::themeKey).value_or(QString()), QStringLiteral("dark"));
        QCOMPARE(pref.brightness(), Brightness::Dark);

        // The same mode again: nothing is written and nobody is told.
        Settings::instance().setText(Settings::themeKey, QStringLiteral("light"));
        pref.set(ThemeMode::Dark);
        QCOMPARE(spy.count(), 1);
        // The "light" planted behind the preference's back is a marker: had set() written again,
        // it would now read "dark".
        QCOMPARE(Settings::instance().text(Settings::themeKey).value_or(QString()), QStringLiteral("light"));

        // A fresh preference reads back what was stored.
        pref.set(ThemeMode::System);
        ThemePreference again(Settings::themeKey);
        again.load();
        QCOMPARE(again.mode(), ThemeMode::System);
        // System has no brightness of its own and takes the one the desktop reports.
        QCOMPARE(again.brightness(), ThemePreference::systemBrightness());
    }
};

// These tests build real widgets, so they need the application object that this macro creates,
// which a guiless main would not give.
QTEST_MAIN(TestTheme)
#include "test_theme.moc"
