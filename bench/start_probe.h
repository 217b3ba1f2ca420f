#pragma once
// What the two start-up programs of bench/cold_start.py share (the app's bench host and the empty window):
// the moment the first paint of a widget class is on the display (the application, built as
// runner/main.cpp builds it, and the options both take are here too), printed on the system's monotonic
// clock so the bench that started the process can subtract its own start time; and, asked over stdin, the
// paints since the last question. Only Qt here: the empty window links nothing of the program.
//
// "On the display" is read back from the display server, not taken from the paint: once the frame that
// painted the widget has been flushed, the probe grabs a small piece of the window (at most 240 × 48 px about
// the widget's centre, the same size for every program) from the server and compares it with the window's
// buffer, where that paint went; the time is that of the grab that matched (a window not mapped yet, or not
// showing it yet, is grabbed again 1 ms later). Under X that grab is a GetImage round trip to the X server.
//
// stdin, one command a line:   watch <class>   print "painted …" after the next paint of a widget of that
//                                              class or inside one; <class>#<name>: of the widget of that
//                                              object name inside one (the screen's content, not only
//                                              its first frame); "a,b": of a, then of b (at start: the
//                                              program's --paint, the empty window's QWidget)
//                              click <name>    press the button of that accessible name
//                              clock <ms>      note when a timer of that interval fires (a screen's clock)
//                              paints          print "paints <total> <class>=<n> …", "times <ms> …"
//                                              (when each began) and "ticks <ms> …" (when such a timer
//                                              fired) since the last question
//                              shot <file>     save the window as the display shows it (a PNG), print "shot"
//                              quit            leave the event loop

#include <QAbstractButton>
#include <QApplication>
#include <QBackingStore>
#include <QEvent>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <unistd.h>

namespace tavimo::bench {

// The application as runner/main.cpp makes it: style sheets handing their palette on (set before the
// application exists), the program's names and the Fusion style.
class HostApplication : public QApplication {
public:
    HostApplication(int& argc, char** argv) : QApplication(withAttributes(argc), argv) {
        setApplicationName(QStringLiteral("Tavimo Manager"));
        setOrganizationName(QStringLiteral("Tavimo"));
        setStyle(QStringLiteral("Fusion"));
    }

private:
    static int& withAttributes(int& argc) {
        setAttribute(Qt::AA_UseStyleSheetPropagationInWidgetStyles);
        return argc;
    }
};

// The value after `name` on the command line, or null.
inline const char* optionValue(int argc, char** argv, const char* name) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    return nullptr;
}

// The window's size from --size 1440x900 (that size when absent or unreadable).
inline QSize windowSize(int argc, char** argv) {
    const QStringList parts = QString::fromLatin1(optionValue(argc, argv, "--size")).split(QLatin1Char('x'));
    bool w = false;
    bool h = false;
    const QSize size(parts.value(0).toInt(&w), parts.value(1).toInt(&h));
    return parts.size() == 2 && w && h && size.width() > 0 && size.height() > 0 ? size : QSize(1440, 900);
}

class StartProbe : public QObject {
public:
    // `watched`: the classes whose first paints to report, in the order they come ("a,b").
    explicit StartProbe(const QString& watched)
        : m_watched(watched.split(QLatin1Char(','), Qt::SkipEmptyParts)), m_input(STDIN_FILENO, QSocketNotifier::Read) {
        qApp->installEventFilter(this);
        connect(&m_input, &QSocketNotifier::activated, this, [this] { readCommand(); });
    }

    // ms on CLOCK_MONOTONIC, the clock Python's time.monotonic() reads.
    static double monotonicMs() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        // A frame is painted and flushed to the window while the window handles one event (an expose or
        // an update request): deliver it from here, so the paint is reported the moment that is done,
        // before anything the program posted meanwhile runs.
        if (!m_inFrame && isFrame(object, event)) {
            m_inFrame = true;
            QCoreApplication::sendEvent(object, event);
            m_inFrame = false;
            const auto inFrame = std::exchange(m_framePainted, {});
            for (const auto& [widget, className] : inFrame)
                if (widget)
                    painted(widget, className);
            return true;
        }
        if (event->type() == QEvent::Timer && m_clockMs > 0) {
            // A QTimer hears its own timer's event just before it emits timeout().
            if (const auto* timer = qobject_cast<QTimer*>(object);
                timer && timer->interval() == m_clockMs && m_ticks.size() < 2000)
                m_ticks.append(monotonicMs());
            return false;
        }
        if (event->type() != QEvent::Paint || m_grabbing)
            return false;
        ++m_paints[keyOf(object)];
        if (m_times.size() < 2000)
            m_times.append(monotonicMs());
        if (!m_watched.isEmpty() && within(object, m_watched.first())) {
            const QString className = m_watched.takeFirst();
            QPointer<QWidget> widget = static_cast<QWidget*>(object);
            if (m_inFrame) {
                m_framePainted.append({widget, className});
            } else {
                // A paint outside a window's frame (a repaint called directly): the rest of it is done
                // once the loop turns.
                QTimer::singleShot(0, this, [this, widget, className] {
                    if (widget)
                        painted(widget, className);
                });
            }
        }
        return false;
    }

private:
    // An expose of a window, or the update request of a window or a top-level widget (where the widgets
    // post theirs): the events whose handling paints a frame and flushes it.
    static bool isFrame(QObject* object, QEvent* event) {
        if (event->type() == QEvent::Expose)
            return object->isWindowType();
        if (event->type() != QEvent::UpdateRequest)
            return false;
        return object->isWindowType() || (object->isWidgetType() && static_cast<QWidget*>(object)->isWindow());
    }

    // Whether `object` is of that class or inside a widget of it (a screen wholly covered by opaque
    // children gets no paint event of its own); with "#name", whether it is the object of that name, or
    // inside it, within such a widget.
    static bool within(QObject* object, const QString& watched) {
        const QString className = watched.section(QLatin1Char('#'), 0, 0);
        const QString name = watched.section(QLatin1Char('#'), 1);
        QObject* o = object;
        if (!name.isEmpty()) {
            while (o && o->objectName() != name)
                o = o->parent();
        }
        for (; o; o = o->parent())
            if (className == QLatin1String(o->metaObject()->className()))
                return true;
        return false;
    }

    // The class and object name; a scroll area's viewport (Qt names it) also names its scroll area.
    static QString keyOf(const QObject* object) {
        auto name = [](const QObject* o) {
            const QString own = QString::fromLatin1(o->metaObject()->className());
            return o->objectName().isEmpty() ? own : own + QLatin1Char('#') + o->objectName();
        };
        QString key = name(object);
        if (object->objectName().startsWith(QLatin1String("qt_")) && object->parent())
            key += QLatin1String("<") + name(object->parent()) + QLatin1String(">");
        return key;
    }

    // The piece of the window the probe reads back for `widget`: its rectangle in the window, cut to at most
    // 240 × 48 px about its centre.
    static QRect sampleOf(const QWidget* widget) {
        const QWidget* top = widget->window();
        const QRect inWindow = QRect(widget->mapTo(top, QPoint(0, 0)), widget->size()) & top->rect();
        QRect sample(0, 0, std::min(inWindow.width(), 240), std::min(inWindow.height(), 48));
        sample.moveCenter(inWindow.center());
        return sample;
    }

    // Whether two pictures of the same piece agree: 98 % of the pixels within 3 levels a channel (the
    // display's depth may round what the window's buffer holds; an animated part may move in between).
    static bool agree(const QImage& shown, const QImage& drawn) {
        if (shown.size() != drawn.size() || shown.isNull())
            return false;
        const QImage a = shown.convertToFormat(QImage::Format_RGB32);
        const QImage b = drawn.convertToFormat(QImage::Format_RGB32);
        qint64 same = 0;
        for (int y = 0; y < a.height(); ++y) {
            const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                same += std::abs(qRed(p[x]) - qRed(q[x])) <= 3 && std::abs(qGreen(p[x]) - qGreen(q[x])) <= 3 &&
                        std::abs(qBlue(p[x]) - qBlue(q[x])) <= 3;
        }
        return same * 100 >= qint64(a.width()) * a.height() * 98;
    }

    // That piece as the window's buffer holds it (what its last frame painted), or as the window draws it
    // where the buffer is not an image in this process.
    QImage buffered(QWidget* top, const QRect& sample) {
        const qreal dpr = top->devicePixelRatioF();
        if (QBackingStore* store = top->backingStore())
            if (const auto* image = dynamic_cast<const QImage*>(store->paintDevice()))
                return image->copy(QRectF(QPointF(sample.topLeft()) * dpr, QSizeF(sample.size()) * dpr).toRect());
        m_grabbing = true;
        QImage drawn = top->grab(sample).toImage();
        m_grabbing = false;
        return drawn;
    }

    // Reports the watched widget once the display shows it: grabbed from the server, compared with the
    // window's buffer (read after the grab, so it is not part of the time).
    void painted(QPointer<QWidget> widget, const QString& className, int tries = 0) {
        if (!widget)
            return;
        QWidget* top = widget->window();
        const QRect sample = sampleOf(widget);
        QScreen* screen = top->screen();
        const QPixmap shown = screen && top->windowHandle() && sample.isValid()
                                  ? screen->grabWindow(top->winId(), sample.x(), sample.y(), sample.width(),
                                                       sample.height())
                                  : QPixmap();
        const double at = monotonicMs();
        const QImage drawn = buffered(top, sample);
        if (!agree(shown.toImage(), drawn)) {
            if (tries == 2000) {  // 2 s and more: say so rather than wait for ever
                std::printf("unseen %s\n", qPrintable(className));
                std::fflush(stdout);
                return;
            }
            QTimer::singleShot(1, this, [this, widget, className, tries] { painted(widget, className, tries + 1); });
            return;
        }
        const QSize size = top->size();
        std::printf("painted %.3f %dx%d %s\n", at, size.width(), size.height(), qPrintable(className));
        std::fflush(stdout);
    }

    void readCommand() {
        char buffer[512];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {  // the bench has gone: so does this program
            m_input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        m_pending.append(buffer, got);
        for (qsizetype end; (end = m_pending.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(m_pending.left(end)).trimmed();
            m_pending.remove(0, end + 1);
            run(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
        }
    }

    void run(const QString& command, const QString& argument) {
        if (command == QLatin1String("clock")) {
            m_clockMs = argument.toInt();
        } else if (command == QLatin1String("watch")) {
            m_watched = argument.split(QLatin1Char(','), Qt::SkipEmptyParts);
        } else if (command == QLatin1String("click")) {
            for (QWidget* top : QApplication::topLevelWidgets())
                for (auto* button : top->findChildren<QAbstractButton*>())
                    if (button->accessibleName() == argument && button->isVisible()) {
                        button->click();
                        return;
                    }
            std::printf("no button %s\n", qPrintable(argument));
            std::fflush(stdout);
        } else if (command == QLatin1String("paints")) {
            QStringList parts;
            int total = 0;
            for (auto it = m_paints.cbegin(); it != m_paints.cend(); ++it) {
                parts << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
                total += it.value();
            }
            std::sort(parts.begin(), parts.end());
            std::printf("paints %d %s\n", total, qPrintable(parts.join(QLatin1Char(' '))));
            std::printf("times");
            for (double at : m_times)
                std::printf(" %.1f", at);
            std::printf("\nticks");
            for (double at : m_ticks)
                std::printf(" %.1f", at);
            std::printf("\n");
            std::fflush(stdout);
            m_paints.clear();
            m_times.clear();
            m_ticks.clear();
        } else if (command == QLatin1String("shot")) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top->windowHandle() && top->screen())
                    top->screen()->grabWindow(top->winId()).save(argument, "PNG");
            std::printf("shot\n");
            std::fflush(stdout);
        } else if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    }

    QStringList m_watched;
    bool m_inFrame = false;                                        // a window is painting a frame
    bool m_grabbing = false;                                       // the probe draws a piece to compare
    QList<std::pair<QPointer<QWidget>, QString>> m_framePainted;  // the watched ones painted in it
    QSocketNotifier m_input;
    QByteArray m_pending;
    QHash<QString, int> m_paints;
    QList<double> m_times;  // when each paint since the last "paints" began, the first 2,000
    int m_clockMs = 0;      // the interval of the timers whose firing is noted
    QList<double> m_ticks;  // when they fired since the last "paints", the first 2,000
};

}  // namespace tavimo::bench
