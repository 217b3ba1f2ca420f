#include "theme/theme_scope.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QStyle>
#include <QWidget>

namespace tavimo {
namespace {

constexpr char kScopeProperty[] = "_tavimo_theme_scope";

// Lives as a child of the scope's root, so the data goes with the widget.
class ScopeHolder : public QObject {
public:
    ScopeHolder(QWidget* root, const ThemeData& theme) : QObject(root), data(theme) {
        setObjectName(QStringLiteral("_tavimo_theme_scope"));
    }
    ThemeData data;
};

ScopeHolder* holderOf(const QWidget* widget) {
    const QVariant v = widget->property(kScopeProperty);
    if (!v.isValid())
        return nullptr;
    return static_cast<ScopeHolder*>(v.value<QObject*>());
}

ThemeData& fallbackData() {
    static ThemeData data = TavimoTheme::light(std::nullopt, true);
    return data;
}

// Pop-up menus are windows of their own: their rounded corners show only on a translucent window, which
// must be asked for before the window exists, that is when the menu is first polished.
class PopupPolisher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType()) {
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && !menu->testAttribute(Qt::WA_WState_Created)) {
                menu->setAttribute(Qt::WA_TranslucentBackground);
                menu->setWindowFlag(Qt::NoDropShadowWindowHint);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void installPopupPolisher() {
    static QPointer<PopupPolisher> polisher;
    if (polisher || !QCoreApplication::instance())
        return;
    polisher = new PopupPolisher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(polisher);
}

void notifySubtree(QWidget* root) {
    QEvent event(ThemeScope::changeEvent());
    QCoreApplication::sendEvent(root, &event);
    root->update();
    for (QWidget* child : root->findChildren<QWidget*>()) {
        QEvent e(ThemeScope::changeEvent());
        QCoreApplication::sendEvent(child, &e);
        child->update();
    }
}

}  // namespace

void ThemeScope::apply(QWidget* root, const ThemeData& theme) {
    if (!root)
        return;
    installPopupPolisher();
    ScopeHolder* holder = holderOf(root);
    if (holder) {
        holder->data = theme;
    } else {
        holder = new ScopeHolder(root, theme);
        root->setProperty(kScopeProperty, QVariant::fromValue(static_cast<QObject*>(holder)));
    }
    root->setPalette(theme.palette());
    const QFont body = ThemeData::font(TextRole::BodyMedium);
    root->setFont(body);
    // Widgets that a style sheet rule matches take their font from the application rather than from
    // their parent; every scope uses the same body font, so it is the application's font too.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::font() != body)
        QApplication::setFont(body);
    const QString sheet = theme.styleSheet();
    if (root->styleSheet() != sheet)
        root->setStyleSheet(sheet);
    notifySubtree(root);
}

void ThemeScope::clear(QWidget* root) {
    if (!root)
        return;
    ScopeHolder* holder = holderOf(root);
    if (!holder)
        return;
    root->setProperty(kScopeProperty, QVariant());
    delete holder;
    root->setPalette(QPalette());
    root->setFont(QFont());
    root->setStyleSheet(QString());
    notifySubtree(root);
}

const ThemeData& ThemeScope::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (ScopeHolder* holder = holderOf(w))
            return holder->data;
    }
    return fallbackData();
}

bool ThemeScope::isScope(const QWidget* widget) { return widget && holderOf(widget); }

const ThemeData& ThemeScope::fallback() { return fallbackData(); }

void ThemeScope::setFallback(const ThemeData& theme) { fallbackData() = theme; }

QEvent::Type ThemeScope::changeEvent() {
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void ThemeScope::repolish(QWidget* widget) {
    if (!widget)
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

}  // namespace tavimo
