#include "widgets/dialog_host.h"

#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "widgets/paint_util.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QEvent>
#include <QGraphicsEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>
#include <vector>

namespace tavimo {
namespace {

constexpr int kMargin = 24;       // least space between the card and the edge of the page area
constexpr int kEntranceMs = 150;  // fade and scale-in
constexpr qreal kEntranceScale = 0.96;
constexpr qreal kScrimOpacity = 0.42;
constexpr int kShadowBlur = 22;
constexpr int kShadowOffsetY = 10;
constexpr qreal kShadowOpacity = 0.30;

// The answer of one dialog and the coroutine that waits for it.
struct PendingAnswer {
    std::optional<QVariant> answer;
    std::coroutine_handle<> waiter;
    bool done = false;
};

class AnswerAwaiter {
public:
    explicit AnswerAwaiter(std::shared_ptr<PendingAnswer> pending) : m_pending(std::move(pending)) {}
    // A frame destroyed while it waits must never be resumed. (Only the copy that suspended clears it.)
    ~AnswerAwaiter() {
        if (m_pending->waiter == m_suspended)
            m_pending->waiter = {};
    }

    bool await_ready() const noexcept { return m_pending->done && !m_pending->waiter; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { m_pending->waiter = m_suspended = handle; }
    std::optional<QVariant> await_resume() const { return m_pending->answer; }

private:
    std::shared_ptr<PendingAnswer> m_pending;
    std::coroutine_handle<> m_suspended;
};

// A soft shadow for a rounded box of `size`: the box's alpha blurred by three box-blur passes (close to a
// Gaussian). The picture is larger than the box by `blur` on every side.
QImage shadowImage(QSize size, qreal radius, int blur, qreal dpr) {
    const QSize full = (QSizeF(size + QSize(2 * blur, 2 * blur)) * dpr).toSize();
    if (full.isEmpty())
        return {};
    QImage alpha(full, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(blur, blur, size.width(), size.height()), radius, radius);
    }
    const int w = alpha.width();
    const int h = alpha.height();
    const int r = std::max(1, int(blur * dpr / 3));
    std::vector<int> line(size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& { return horizontal ? alpha.scanLine(l)[i] : alpha.scanLine(i)[l]; };
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = at(i);
            int sum = 0;
            for (int i = 0; i <= std::min(r, n - 1); ++i)
                sum += line[size_t(i)];
            for (int i = 0; i < n; ++i) {
                at(i) = uchar(sum / (2 * r + 1));
                const int out = i - r;
                const int in = i + r + 1;
                sum += (in < n ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        pass(true);
        pass(false);
    }
    QImage out(full, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        const uchar* src = alpha.constScanLine(y);
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x)
            dst[x] = qRgba(0, 0, 0, src[x]);
    }
    out.setDevicePixelRatio(dpr);
    return out;
}

// The card: the theme's surface with rounded corners. Presses on its empty parts stay in the card.
class DialogPanel : public QWidget {
public:
    // Marked as a dialog's card, so what lies on it (an opaque list's viewport) knows its ground.
    explicit DialogPanel(QWidget* parent) : QWidget(parent) { setProperty("dialog", true); }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = ThemeScope::of(this);
        paint::fillRounded(this, theme.colors.surface, theme.radii.dialog);
    }
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }
};

// The card's entrance: drawn at `progress` opacity and scaled about its centre from kEntranceScale to 1.
class EntranceEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void setProgress(qreal progress) {
        m_progress = progress;
        update();
    }

protected:
    void draw(QPainter* painter) override {
        QPoint offset;
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset);
        const QRectF box(offset, QSizeF(picture.size()) / picture.devicePixelRatio());
        const qreal scale = kEntranceScale + (1.0 - kEntranceScale) * m_progress;
        painter->save();
        painter->setOpacity(painter->opacity() * m_progress);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->translate(box.center());
        painter->scale(scale, scale);
        painter->translate(-box.center());
        painter->drawPixmap(box.topLeft(), picture);
        painter->restore();
    }

private:
    qreal m_progress = 0;
};

bool takesTabFocus(const QWidget* w, const QWidget* within) {
    return w->isEnabled() && w->isVisibleTo(within) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
}

// Where the user types or picks a value (not a button).
bool takesInput(const QWidget* w) {
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly();
    if (const auto* text = qobject_cast<const QPlainTextEdit*>(w))
        return !text->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(w))
        return !rich->isReadOnly();
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

}  // namespace

// One open dialog: a scrim over the whole page area with the card centred on it.
class DialogLayer : public QWidget {
public:
    DialogLayer(DialogHost* host, QWidget* content, DialogOptions options, QWidget* origin)
        : QWidget(host), m_host(host), m_content(content), m_options(std::move(options)),
          m_pending(std::make_shared<PendingAnswer>()) {
        setFocusPolicy(Qt::StrongFocus);
        m_origin = origin;
        takeThemeOfOrigin();
        m_panel = new DialogPanel(this);
        m_panel->setAccessibleName(m_options.title);
        m_scroll = new QScrollArea(m_panel);
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scroll->setWidgetResizable(false);
        m_scroll->setFocusPolicy(Qt::NoFocus);
        m_scroll->setAutoFillBackground(false);
        m_scroll->viewport()->setAutoFillBackground(false);
        m_scroll->setWidget(content);
        content->setAutoFillBackground(false);
        content->show();
        content->installEventFilter(this);
        m_contentGone = connect(content, &QObject::destroyed, this, [this] {
            m_content = nullptr;
            if (m_host)
                m_host->close(this, std::nullopt);
        });
        setGeometry(host->rect());
    }

    ~DialogLayer() override { disconnect(m_contentGone); }

    QWidget* content() const { return m_content; }
    QWidget* panel() const { return m_panel; }
    bool closing() const { return !m_host; }
    void setOptions(DialogOptions options) {
        m_options = std::move(options);
        m_panel->setAccessibleName(m_options.title);
        place();
    }
    std::shared_ptr<PendingAnswer> pending() const { return m_pending; }

    QPointer<QWidget> returnFocus;  // where the focus was before this dialog opened
    QPointer<QWidget> lastFocus;    // the last widget inside that had the focus

    // Cuts the ties to the host and the content: from now on nothing here closes anything.
    void detach() {
        disconnect(m_contentGone);
        m_host = nullptr;
        if (m_content)
            m_content->removeEventFilter(this);
    }

    void enter() {
        if (ReduceMotion::enabled()) {
            setProgress(1.0);
            return;
        }
        m_fade = new EntranceEffect(m_panel);
        m_panel->setGraphicsEffect(m_fade);
        setProgress(0.0);
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(kEntranceMs);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        connect(animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { setProgress(v.toReal()); });
        connect(animation, &QVariantAnimation::finished, this, [this] {
            m_panel->setGraphicsEffect(nullptr);  // deletes the effect: a still card paints directly
            m_fade = nullptr;
            setProgress(1.0);
        });
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    }

    // The first input of the content (a choice of a few buttons before it is not where one types), else
    // its first widget that takes Tab focus, else the layer itself.
    void focusFirst() {
        const QList<QWidget*> chain = focusChain();
        if (chain.isEmpty()) {
            setFocus(Qt::OtherFocusReason);
            return;
        }
        const auto input = std::find_if(chain.begin(), chain.end(), takesInput);
        QWidget* first = input != chain.end() ? *input : chain.first();
        first->setFocus(Qt::TabFocusReason);
        ensureVisibleInScrollAreas(first);
    }

    void focusLastOrFirst() {
        if (lastFocus && isAncestorOf(lastFocus) && takesTabFocus(lastFocus, this))
            lastFocus->setFocus(Qt::PopupFocusReason);
        else
            focusFirst();
    }

    void place() {
        if (!m_content)
            return;
        const QRect area = rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const int pad = std::max(0, m_options.padding);
        // As wide as asked, or as the content needs (its body and the scroll bar beside it), as far as
        // the window allows.
        const int wanted = std::max(m_options.width, m_content->minimumSizeHint().width());
        const int contentWidth = std::max(1, std::min(wanted, area.width() - 2 * pad));
        int contentHeight = m_content->hasHeightForWidth() ? m_content->heightForWidth(contentWidth)
                                                           : m_content->sizeHint().height();
        const int maxHeight = std::max(1, area.height() - 2 * pad);
        // Content that scrolls its own body is given the room and keeps its actions in view.
        if (scrollsOwnBody() && contentHeight > maxHeight)
            contentHeight = maxHeight;
        contentHeight = std::max({contentHeight, m_content->minimumSizeHint().height(), 1});
        const bool scrolls = contentHeight > maxHeight;
        const int scrollBar = scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
        m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        // The content keeps its natural height inside the scroll area, so a tall form scrolls rather
        // than being squeezed below its size hint.
        m_content->resize(contentWidth, contentHeight);
        QRect card(QPoint(0, 0),
                   QSize(contentWidth + scrollBar + 2 * pad, std::min(contentHeight, maxHeight) + 2 * pad));
        card.moveCenter(rect().center());
        m_panel->setGeometry(card);
        m_scroll->setGeometry(pad, pad, card.width() - 2 * pad, card.height() - 2 * pad);
        update();
    }

protected:
    bool event(QEvent* e) override {
        // A scope above was applied again (the theme mode changed): the page that opened the dialog
        // re-applies its own scope in the same rebuild, so look at it once that is done.
        if (e->type() == ThemeScope::changeEvent() && !m_themeQueued) {
            m_themeQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_themeQueued = false;
                takeThemeOfOrigin();
            }, Qt::QueuedConnection);
        }
        return QWidget::event(e);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The content grew or shrank (an error line appeared): fit the card to it once the change has
        // settled (children added to a shown form are shown from the event loop).
        if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_placeQueued) {
            m_placeQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_placeQueued = false;
                place();
            }, Qt::QueuedConnection);
        }
        return QWidget::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent*) override { place(); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const ThemeData& theme = ThemeScope::of(this);
        QColor scrim = theme.colors.shadow;
        scrim.setAlphaF(float(kScrimOpacity * m_progress));
        p.fillRect(rect(), scrim);
        const QRect card = m_panel->geometry();
        const qreal dpr = devicePixelRatioF();
        if (m_shadow.isNull() || m_shadowSize != card.size() || m_shadowDpr != dpr) {
            m_shadow = shadowImage(card.size(), theme.radii.dialog, kShadowBlur, dpr);
            m_shadowSize = card.size();
            m_shadowDpr = dpr;
        }
        const qreal scale = kEntranceScale + (1.0 - kEntranceScale) * m_progress;
        QRectF box(QPointF(0, 0), QSizeF(card.size() + QSize(2 * kShadowBlur, 2 * kShadowBlur)) * scale);
        box.moveCenter(QRectF(card).center() + QPointF(0, kShadowOffsetY * scale));
        p.setOpacity(kShadowOpacity * m_progress);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, m_shadow);
    }

    void mousePressEvent(QMouseEvent* e) override {
        m_scrimPressed = e->button() == Qt::LeftButton;
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        const QPoint at = e->position().toPoint();
        const bool click = m_scrimPressed && e->button() == Qt::LeftButton && rect().contains(at) &&
                           !m_panel->geometry().contains(at);
        m_scrimPressed = false;
        if (click && m_options.scrimCloses && m_host)
            m_host->close(this, std::nullopt);
        else if (click && m_host)
            emit m_host->scrimClicked(m_content);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void wheelEvent(QWheelEvent* e) override { e->accept(); }

    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            // Taken even when it does not close, so it never reaches whatever lies under the dialog.
            e->accept();
            if (m_options.escapeCloses && m_host)
                m_host->close(this, std::nullopt);
            return;
        }
        QWidget::keyPressEvent(e);
    }

    // Tab and Shift+Tab go round the widgets of this dialog only.
    bool focusNextPrevChild(bool next) override {
        if (!m_host)  // closing: Qt moves the focus out of a widget that hides
            return QWidget::focusNextPrevChild(next);
        const QList<QWidget*> chain = focusChain();
        if (chain.isEmpty()) {
            setFocus(Qt::TabFocusReason);
            return true;
        }
        const qsizetype at = chain.indexOf(QApplication::focusWidget());
        qsizetype to = 0;
        if (at < 0)
            to = next ? 0 : chain.size() - 1;
        else
            to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
        chain[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        ensureVisibleInScrollAreas(chain[to]);
        return true;
    }

private:
    // The dialog looks like the page that opened it (the shell's salon brand), not like the frame.
    void takeThemeOfOrigin() {
        if (!m_origin || !parentWidget())
            return;
        const ThemeData& wanted = ThemeScope::of(m_origin);
        if (ThemeScope::isScope(this)) {
            if (!(ThemeScope::of(this) == wanted))
                ThemeScope::apply(this, wanted);
        } else if (!(ThemeScope::of(parentWidget()) == wanted)) {
            ThemeScope::apply(this, wanted);
        }
    }

    // The content scrolls its own body, or holds the frame that does (a dialog of its own class around
    // the toolkit's frame).
    bool scrollsOwnBody() const {
        if (!m_content)
            return false;
        if (m_content->property(DialogHost::scrollsOwnBodyProperty).toBool())
            return true;
        const QList<QWidget*> inside = m_content->findChildren<QWidget*>();
        return std::any_of(inside.begin(), inside.end(), [](const QWidget* w) {
            return w->property(DialogHost::scrollsOwnBodyProperty).toBool();
        });
    }

    QList<QWidget*> focusChain() const {
        QList<QWidget*> out;
        if (!m_content)
            return out;
        if (takesTabFocus(m_content, m_content))
            out.append(m_content);
        // The window's focus chain keeps the content's own order (creation order, setTabOrder); widgets
        // added to the content later sit elsewhere in it, so walk the whole ring once.
        for (QWidget* w = m_content->nextInFocusChain(); w && w != m_content; w = w->nextInFocusChain())
            if (m_content->isAncestorOf(w) && takesTabFocus(w, m_content))
                out.append(w);
        return out;
    }

    void setProgress(qreal progress) {
        m_progress = progress;
        if (m_fade)
            m_fade->setProgress(progress);
        update();
    }

    QPointer<DialogHost> m_host;
    QPointer<QWidget> m_origin;
    bool m_themeQueued = false;
    bool m_placeQueued = false;
    QPointer<QWidget> m_content;
    DialogOptions m_options;
    std::shared_ptr<PendingAnswer> m_pending;
    QMetaObject::Connection m_contentGone;
    DialogPanel* m_panel = nullptr;
    QScrollArea* m_scroll = nullptr;
    EntranceEffect* m_fade = nullptr;
    qreal m_progress = 1.0;
    bool m_scrimPressed = false;
    QImage m_shadow;
    QSize m_shadowSize;
    qreal m_shadowDpr = 0;
};

namespace {

// Hands the answer to the waiting opener from the event loop, then lets the layer (and the content) go:
// the opener may still read the content's inputs right after its co_await.
void deliver(const std::shared_ptr<PendingAnswer>& pending, std::optional<QVariant> answer,
             QPointer<DialogLayer> layer) {
    if (pending->done)
        return;
    pending->done = true;
    pending->answer = std::move(answer);
    QObject* loop = QCoreApplication::instance();
    if (!loop)
        return;
    QMetaObject::invokeMethod(
        loop,
        [pending, layer] {
            if (auto waiter = std::exchange(pending->waiter, {}))
                waiter.resume();
            if (layer)
                layer->deleteLater();
        },
        Qt::QueuedConnection);
}

DialogLayer* layerAround(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* layer = dynamic_cast<DialogLayer*>(const_cast<QWidget*>(w)))
            return layer;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

DialogHost* hostOf(DialogLayer* layer) {
    return layer && !layer->closing() ? qobject_cast<DialogHost*>(layer->parentWidget()) : nullptr;
}

}  // namespace

DialogHost::DialogHost(QWidget* covered)
    : QWidget(covered && !covered->isWindow() && covered->parentWidget() ? covered->parentWidget() : covered),
      m_covered(covered) {
    hide();
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    if (m_covered && m_covered != parentWidget())
        m_covered->installEventFilter(this);
    follow();
    connect(qApp, &QApplication::focusChanged, this, &DialogHost::onFocusChanged);
}

DialogHost::~DialogHost() {
    disconnect(qApp, &QApplication::focusChanged, this, &DialogHost::onFocusChanged);
    qApp->removeEventFilter(this);
    // Every waiting opener gets no answer. The layers go here, before QWidget's destructor, so that their
    // content's destruction cannot call back into a half-destroyed host.
    const QList<DialogLayer*> layers = std::exchange(m_layers, {});
    for (DialogLayer* layer : layers) {
        layer->detach();
        deliver(layer->pending(), std::nullopt, nullptr);
    }
    qDeleteAll(layers);
}

DialogHost* DialogHost::of(const QWidget* widget) {
    if (!widget)
        return nullptr;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* self = qobject_cast<DialogHost*>(const_cast<QWidget*>(w)))
            return self;
        if (auto* host = w->findChild<DialogHost*>(QString(), Qt::FindDirectChildrenOnly))
            return host;
        if (w->isWindow())
            break;
    }
    return new DialogHost(widget->window());
}

QCoro::Task<std::optional<QVariant>> DialogHost::open(QWidget* content, DialogOptions options) {
    if (!content || content == this || content->isAncestorOf(this))
        co_return std::nullopt;
    if (DialogLayer* shown = layerAround(content); shown && shown->content() == content)
        co_return std::nullopt;  // already open: opening it again would tear it from its first dialog
    QWidget* origin = content->parentWidget();
    QWidget* focusBefore = window()->focusWidget();
    auto* layer = new DialogLayer(this, content, std::move(options), origin ? origin : this);
    layer->returnFocus = focusBefore;
    if (DialogLayer* below = top(); below && focusBefore && below->isAncestorOf(focusBefore))
        below->lastFocus = focusBefore;
    m_layers.append(layer);
    if (m_layers.size() == 1)
        qApp->installEventFilter(this);
    follow();
    show();
    restack();
    layer->show();
    layer->raise();
    layer->place();
    layer->enter();
    layer->focusFirst();
    std::shared_ptr<PendingAnswer> pending = layer->pending();
    emit dialogOpened(content);
    // `this` may be gone when the answer arrives: only the shared answer is read after this point.
    AnswerAwaiter answer(std::move(pending));
    co_return co_await answer;
}

bool DialogHost::finish(QWidget* insideDialog, QVariant answer) {
    DialogLayer* layer = layerAround(insideDialog);
    DialogHost* host = hostOf(layer);
    if (!host)
        return false;
    host->close(layer, std::move(answer));
    return true;
}

bool DialogHost::dismiss(QWidget* insideDialog) {
    DialogLayer* layer = layerAround(insideDialog);
    DialogHost* host = hostOf(layer);
    if (!host)
        return false;
    host->close(layer, std::nullopt);
    return true;
}

bool DialogHost::setOptions(QWidget* insideDialog, DialogOptions options) {
    DialogLayer* layer = layerAround(insideDialog);
    if (!hostOf(layer))
        return false;
    layer->setOptions(std::move(options));
    return true;
}

int DialogHost::count() const { return int(m_layers.size()); }

QWidget* DialogHost::topContent() const {
    DialogLayer* layer = top();
    return layer ? layer->content() : nullptr;
}

QWidget* DialogHost::panelOf(const QWidget* content) const {
    for (DialogLayer* layer : m_layers)
        if (content && layer->content() == content)
            return layer->panel();
    return nullptr;
}

DialogLayer* DialogHost::top() const { return m_layers.isEmpty() ? nullptr : m_layers.last(); }

void DialogHost::close(DialogLayer* layer, std::optional<QVariant> answer) {
    const qsizetype at = m_layers.indexOf(layer);
    if (at < 0)
        return;
    const bool wasTop = at == m_layers.size() - 1;
    m_layers.removeAt(at);
    layer->detach();
    // Focus that would return into the closing dialog returns where that dialog's own focus came from.
    for (DialogLayer* other : std::as_const(m_layers))
        if (other->returnFocus && layer->isAncestorOf(other->returnFocus))
            other->returnFocus = layer->returnFocus;

    // Move the focus before hiding: a hidden focus widget would hand it to the next widget in the chain.
    QWidget* focused = window()->focusWidget();
    if (wasTop && focused && (focused == layer || layer->isAncestorOf(focused))) {
        QWidget* back = layer->returnFocus;
        DialogLayer* below = top();
        if (below && !(back && below->isAncestorOf(back)))
            below->focusLastOrFirst();
        else if (back && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::PopupFocusReason);
        else
            focused->clearFocus();
    }
    layer->hide();
    if (m_layers.isEmpty()) {
        hide();
        qApp->removeEventFilter(this);
    }
    deliver(layer->pending(), std::move(answer), layer);
    emit dialogClosed();
}

void DialogHost::follow() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const QRect area = (m_covered && m_covered != parent) ? m_covered->geometry() : parent->rect();
    if (geometry() != area)
        setGeometry(area);
    for (DialogLayer* layer : std::as_const(m_layers))
        layer->setGeometry(rect());
}

// Keeps the host above its siblings (a page added later to a bare top-level widget would cover it), and
// the siblings that must stay above dialogs (resize grips, notes) above the host.
void DialogHost::restack() {
    m_restackQueued = false;
    QWidget* parent = parentWidget();
    if (!parent || m_layers.isEmpty())
        return;
    raise();
    const QObjectList siblings = parent->children();  // a copy: raising reorders the list
    for (QObject* child : siblings)
        if (auto* w = qobject_cast<QWidget*>(child); w && w != this && w->property(aboveDialogsProperty).toBool())
            w->raise();
}

bool DialogHost::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Shortcut:
        // A shortcut of the page (the shell's Ctrl+1…9, Ctrl+N) does not act from inside a dialog, even
        // where the dialog lies within the shortcut's widget (a host made over a bare top-level page).
        if (auto* shortcut = qobject_cast<QShortcut*>(watched)) {
            DialogLayer* layer = top();
            auto* owner = qobject_cast<QWidget*>(shortcut->parent());
            if (layer && owner && owner->window() == window() && owner != layer && !layer->isAncestorOf(owner))
                return true;
        }
        break;
    case QEvent::Resize:
    case QEvent::Move:
        if (watched == m_covered || watched == parentWidget())
            follow();
        break;
    case QEvent::ChildAdded:
        if (watched == parentWidget() && !m_layers.isEmpty() && !m_restackQueued) {
            m_restackQueued = true;
            QMetaObject::invokeMethod(this, &DialogHost::restack, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// While a dialog is open the focus stays in the topmost one: a page that takes the focus (a rebuilt
// screen that focuses its first field) must not receive the keys, or fire the shortcuts, meant for it.
void DialogHost::onFocusChanged(QWidget*, QWidget* now) {
    DialogLayer* layer = top();
    if (!layer || !now)
        return;
    if (now == layer || layer->isAncestorOf(now)) {
        if (now != layer)
            layer->lastFocus = now;
        return;
    }
    if (now->window() != window())
        return;  // pop-ups (menus, a combo box's list) and other windows
    layer->focusLastOrFirst();
}

// ---- DialogBodyScroll

namespace {

// The column inside a dialog's body: it is never squeezed below its natural height (a scroll area gives
// its widget only the least height it asks for), so every field keeps its size and the body scrolls.
class BodyColumn : public QWidget {
public:
    using QWidget::QWidget;
    QSize minimumSizeHint() const override {
        const QSize least = QWidget::minimumSizeHint();
        if (hasHeightForWidth())
            return least;
        return QSize(least.width(), std::max(least.height(), sizeHint().height()));
    }
};

}  // namespace

DialogBodyScroll::DialogBodyScroll(QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("dialogBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    m_inner = new BodyColumn(this);
    m_inner->setAutoFillBackground(false);
    m_column = new QVBoxLayout(m_inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    setWidget(m_inner);
    m_inner->installEventFilter(this);
    installEventFilter(this);  // sees its own resizes before the scroll area lays out its bars
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize DialogBodyScroll::sizeHint() const { return m_inner->sizeHint(); }

QSize DialogBodyScroll::minimumSizeHint() const {
    // A few lines of the body stay in view however low the window is; its inputs keep their width beside
    // the scroll bar, whenever that shows.
    constexpr int least = 96;
    return QSize(m_inner->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width() + barGap,
                 std::min(m_inner->sizeHint().height(), least));
}

bool DialogBodyScroll::hasHeightForWidth() const { return m_inner->hasHeightForWidth(); }

int DialogBodyScroll::heightForWidth(int width) const {
    return m_inner->hasHeightForWidth() ? m_inner->heightForWidth(width) : m_inner->sizeHint().height();
}

bool DialogBodyScroll::eventFilter(QObject* watched, QEvent* event) {
    // The scroll bar is decided on the column's height at the body's whole width. QScrollArea asks at the
    // viewport's current width instead: once a bar has shown (the body was short for a moment while the
    // dialog settled), a wrapped line is a line taller beside it and the bar would never go away again.
    const auto decideScrollBar = [this] {
        const QSize room = maximumViewportSize();
        const int needed = std::max(m_inner->hasHeightForWidth() ? m_inner->heightForWidth(room.width())
                                                                 : m_inner->sizeHint().height(),
                                    m_inner->minimumSizeHint().height());
        const Qt::ScrollBarPolicy policy = needed > room.height() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
        if (verticalScrollBarPolicy() != policy) {
            setVerticalScrollBarPolicy(policy);
            // Beside a scroll bar the inputs keep a gap from it rather than running up against it.
            QMargins margins = m_column->contentsMargins();
            margins.setRight(policy == Qt::ScrollBarAlwaysOff ? 0 : barGap);
            m_column->setContentsMargins(margins);
        }
    };
    if (watched == this && event->type() == QEvent::Resize)
        decideScrollBar();
    // The column grew or shrank: the dialog asks for its new height.
    if (watched == m_inner && event->type() == QEvent::LayoutRequest) {
        decideScrollBar();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

void ensureVisibleInScrollAreas(QWidget* widget) {
    if (!widget)
        return;
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget()) {
        // The whole widget, not only a text input's cursor line (what ensureWidgetVisible shows).
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() && area->widget()->isAncestorOf(widget)) {
            const QRect box(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
            area->ensureVisible(box.center().x(), box.center().y(), box.width() / 2 + 8, box.height() / 2 + 8);
        }
        if (w->isWindow())
            break;
    }
}

}  // namespace tavimo
