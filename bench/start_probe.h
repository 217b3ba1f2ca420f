#pragma once
// What the two start-up programs of bench/cold_start.py share (the app's bench host and the empty window):
// the moment the first paint of a widget class has reached the window (the application, built as
// runner/main.cpp builds it, and the options both take are here too), printed on the system's monotonic
// clock so the bench that started the process can subtract its own start time; and, asked over stdin, the
// paints since the last question. Only Qt here: the empty window links nothing of the program.
//
// stdin, one command a line:   watch <class>   print "painted …" after the next paint of a widget of that
//                                              class or inside one; <class>#<name>: of the widget of that
//                                              object name inside one (the screen's content, not only
//                                              its first frame); "a,b": of a, then of b (at start: the
//                                              program's --paint, the empty window's QWidget)
//                              click <name>    press the button of that accessible name
//                              paints          print "paints <total> <class>=<n> …" and "times <ms> …"
//                                              (when each began) of the paints since the last question
//                              quit            leave the event loop

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <algorithm>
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
        if (event->type() != QEvent::Paint)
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

    void painted(QWidget* widget, const QString& className) {
        const QSize size = widget->window()->size();
        std::printf("painted %.3f %dx%d %s\n", monotonicMs(), size.width(), size.height(), qPrintable(className));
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
        if (command == QLatin1String("watch")) {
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
            std::printf("\n");
            std::fflush(stdout);
            m_paints.clear();
            m_times.clear();
        } else if (command == QLatin1String("quit")) {
            QCoreApplication::quit();
        }
    }

    QStringList m_watched;
    bool m_inFrame = false;                                        // a window is painting a frame
    QList<std::pair<QPointer<QWidget>, QString>> m_framePainted;  // the watched ones painted in it
    QSocketNotifier m_input;
    QByteArray m_pending;
    QHash<QString, int> m_paints;
    QList<double> m_times;  // when each paint since the last "paints" began, the first 2,000
};

}  // namespace tavimo::bench
