// A page switch in the demo salon, signed in as the owner, in a 1440×900 window: dashboard → customers,
// live queue → bookings, customers → dashboard, and from the first settings tab to the second. Each switch
// is measured with motion on and, as the baseline, under reduced motion, where the new page simply appears
// (what the page costs by itself, being built, painted and filled with its data, is in both):
//   - the click's turn: the new page built and the fade begun; the fade's part is the difference;
//   - the longest frame (a paint of the window, an animation step) the new page did not paint in: the
//     switch's own frames, the fade's and the side bar's;
//   - the longest frame of all, and how many frames the new page painted in, which the fade should not add
//     to much (a page drawn again every frame of the fade is what made switching slow).
// Goals: the fade's part of the click and each of the switch's own frames within 16 ms.
//
//     page_switch [--quick] [--trace]    (--trace: the turns of 2 ms or more and their paints)

#include "bench/bench_util.h"
#include "bench/paint_probe.h"
#include "bench/screen_environment.h"

#include "desktop/window_frame.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/settings_screen.h"
#include "manager/shell/shell.h"
#include "platform/reduce_motion.h"
#include "support/fake_plugins.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "theme/tavimo_theme.h"
#include "theme/theme_preference.h"
#include "theme/theme_scope.h"
#include "widgets/assets.h"

#include <QLayout>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QThread>

using namespace tavimo;
using bench::Figure;

namespace {

// Times every turn of the event loop (each event delivered from the loop, with all it set off) while
// recording. A turn that delivers a paint request or a timer (the animations' steps) is a frame; a frame in
// which `page` (or a view inside it) received a paint is one the page painted in.
class TurnTimer : public QApplication {
public:
    using QApplication::QApplication;

    void record(QWidget* page) {
        m_page = page;
        m_recording = page != nullptr;
        m_longestFrame = 0;
        m_longestOwn = 0;
        m_pageFrames = 0;
    }
    bool trace = false;  // prints each turn of 2 ms or more while recording, and the paints in it
    double longestFrame() const { return m_longestFrame; }
    double longestOwnFrame() const { return m_longestOwn; }  // of the frames the page did not paint in
    int pageFrames() const { return m_pageFrames; }

    bool notify(QObject* receiver, QEvent* event) override {
        if (QThread::currentThread() != thread())  // the network's and the service's threads
            return QApplication::notify(receiver, event);
        if (m_depth > 0) {
            if (event->type() == QEvent::Paint && m_page && receiver->isWidgetType() &&
                (receiver == m_page || m_page->isAncestorOf(static_cast<QWidget*>(receiver))))
                m_pagePainted = true;
            if (trace && event->type() == QEvent::Paint)
                return tracedPaint(receiver, static_cast<QPaintEvent*>(event));
            return nested(receiver, event);
        }
        m_outer = receiver->metaObject()->className();
        if (!m_recording)
            return nested(receiver, event);
        const double start = bench::nowMs();
        const QEvent::Type type = event->type();
        m_pagePainted = false;
        const bool result = nested(receiver, event);
        if (trace && bench::nowMs() - start >= 2)
            std::printf("    turn %.2f ms: %s, event %d%s\n", bench::nowMs() - start, m_outer.constData(), int(type),
                        m_pagePainted ? ", the page painted" : "");
        if (type == QEvent::UpdateRequest || type == QEvent::Timer) {
            const double ms = bench::nowMs() - start;
            m_longestFrame = std::max(m_longestFrame, ms);
            m_pageFrames += m_pagePainted ? 1 : 0;
            if (!m_pagePainted)
                m_longestOwn = std::max(m_longestOwn, ms);
        }
        return result;
    }

private:
    // A paint of 0.7 ms or more, with the widget and the region painted.
    bool tracedPaint(QObject* receiver, QPaintEvent* event) {
        const QByteArray name = receiver->metaObject()->className();
        const QRect box = event->rect();
        const int rects = event->region().rectCount();
        const double start = bench::nowMs();
        const bool result = nested(receiver, event);
        if (const double ms = bench::nowMs() - start; ms >= 0.7)
            std::printf("      paint %.2f ms: %s, %dx%d in %d rectangle(s)\n", ms, name.constData(), box.width(),
                        box.height(), rects);
        return result;
    }

    bool nested(QObject* receiver, QEvent* event) {
        struct Depth {
            int& depth;
            explicit Depth(int& d) : depth(d) { ++depth; }
            ~Depth() { --depth; }
        } inside(m_depth);  // also when the event throws
        return QApplication::notify(receiver, event);
    }

    QPointer<QWidget> m_page;
    QByteArray m_outer;
    bool m_recording = false;
    bool m_pagePainted = false;
    int m_depth = 0;
    double m_longestFrame = 0;
    double m_longestOwn = 0;
    int m_pageFrames = 0;
};

int position(Shell* shell, const QString& label) {
    for (int i = 0; i < shell->visible().size(); ++i)
        if (shell->visible().at(i).label == label)
            return i;
    std::fprintf(stderr, "no destination %s\n", qPrintable(label));
    std::exit(2);
}

struct Switch {
    QString name;
    std::function<void()> from;
    std::function<void()> to;
    std::function<QWidget*()> page;  // the view that came in
};

struct Sample {
    double clickMs = 0;   // the click's turn: the new page built and the switch begun
    double frameMs = 0;   // the longest frame from then until the fade is over
    double ownMs = 0;     // the longest of those the new page did not paint in: the switch's own
    int pageFrames = 0;   // of those frames, how many the new page painted in
};

// One switch: `from` shown and settled under reduced motion, then `to` with motion as asked, timed.
Sample measure(TurnTimer& app, const Switch& s, bool motion) {
    ReduceMotion::setOverride(true);
    s.from();
    bench::settle(400);
    ReduceMotion::setOverride(!motion);
    Sample out;
    const double start = bench::nowMs();
    s.to();
    out.clickMs = bench::nowMs() - start;
    app.record(s.page());
    bench::settle(PageSwitcher::durationMs + 80);
    out.frameMs = app.longestFrame();
    out.ownMs = app.longestOwnFrame();
    out.pageFrames = app.pageFrames();
    app.record(nullptr);
    if (app.trace)
        std::printf("  %s, motion %s: click %.2f ms, longest frame %.2f ms\n", qPrintable(s.name), motion ? "on" : "off",
                    out.clickMs, out.frameMs);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bench::prepareProcess(TAVIMO_BENCH_DATA_DIR);
    TurnTimer application(argc, argv);
    const bool quick = bench::quick(argc, argv);
    application.trace = QCoreApplication::arguments().contains(QStringLiteral("--trace"));
    const bench::ScreenEnvironment environment;
    test::FakePlugins plugins;
    setAssetDataDir(test::dataDir());
    ReduceMotion::setOverride(true);

    test::SignedIn app;
    auto* scope = new ManagerScope(&app.state());
    TavimoWindowFrame frame(QStringLiteral("Manager"), scope);
    ThemeScope::apply(&frame, TavimoTheme::light(std::nullopt, true));
    app.state().theme().set(ThemeMode::Light);
    auto* shell = new Shell(scope);
    scope->layout()->addWidget(shell);
    frame.resize(1440, 900);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame))
        return 2;
    bench::settle(500);

    const auto open = [shell](const QString& label) { return [shell, label] { shell->select(position(shell, label)); }; };
    const auto settingsTab = [shell](int tab) {
        return [shell, tab] {
            if (auto* settings = dynamic_cast<SettingsScreen*>(shell->currentPage()))
                settings->select(tab);
        };
    };
    const auto settingsThen = [shell, open, settingsTab](int tab) {
        return [shell, open, settingsTab, tab] {
            if (!dynamic_cast<SettingsScreen*>(shell->currentPage())) {
                open(QStringLiteral("Settings"))();
                bench::settle(300);
            }
            settingsTab(tab)();
        };
    };
    const auto page = [shell] { return shell->currentPage(); };
    const auto tab = [shell] {
        auto* settings = dynamic_cast<SettingsScreen*>(shell->currentPage());
        return settings ? settings->content() : nullptr;
    };
    const std::vector<Switch> switches = {
        {QStringLiteral("dashboard → customers"), open(QStringLiteral("Dashboard")), open(QStringLiteral("Customers")), page},
        {QStringLiteral("live queue → bookings"), open(QStringLiteral("Live queue")), open(QStringLiteral("Bookings")), page},
        {QStringLiteral("customers → dashboard"), open(QStringLiteral("Customers")), open(QStringLiteral("Dashboard")), page},
        {QStringLiteral("settings, first tab → second"), settingsThen(0), settingsTab(1), tab},
    };

    const int runs = quick ? 3 : 9;
    std::vector<Figure> figures;
    for (const Switch& s : switches) {
        std::vector<Sample> plain, faded;
        for (int i = 0; i < runs; ++i) {
            plain.push_back(measure(application, s, false));
            faded.push_back(measure(application, s, true));
        }
        const auto median = [](const std::vector<Sample>& samples, auto field) {
            std::vector<double> values;
            for (const Sample& sample : samples)
                values.push_back(double(sample.*field));
            return bench::median(values);
        };
        const double click = median(plain, &Sample::clickMs);
        const double plainFrame = median(plain, &Sample::frameMs);
        // The click's turn with motion, less the same turn without (the page being built): the fade's part.
        figures.push_back({s.name + QStringLiteral(": click, fade's part"),
                           std::max(0.0, median(faded, &Sample::clickMs) - click), 16,
                           QStringLiteral("click, reduced motion"), click});
        // The frames of the switch itself: the fade's steps and the side bar's, with the page standing still.
        figures.push_back({s.name + QStringLiteral(": longest switch frame"), median(faded, &Sample::ownMs), 16,
                           QStringLiteral("longest frame, reduced motion"), plainFrame});
        // What the page paints meanwhile is the page's own cost: shown, with no goal.
        figures.push_back({s.name + QStringLiteral(": longest frame"), median(faded, &Sample::frameMs), 0,
                           QStringLiteral("reduced motion"), plainFrame});
        Figure painted{s.name + QStringLiteral(": frames the page paints"), median(faded, &Sample::pageFrames), 0,
                       QStringLiteral("reduced motion"), median(plain, &Sample::pageFrames)};
        painted.unit = QStringLiteral("fr");
        figures.push_back(painted);
    }
    ReduceMotion::setOverride(true);
    return bench::report("page_switch", figures, quick);
}
