/*
 * Builds the window's own frame in place of a system one: a title bar on top, a page area below
 * it, and invisible resize grips over the edges and corners. Requests such as minimise, maximise,
 * close, move and resize go out through windowManager(), and the resulting state comes back
 * through the window manager's signals into setMaximized() and setFocused(). Those two update the
 * middle caption button, the grips and the dimming of the title bar. Without a window manager the
 * frame still draws, but its buttons, drag area and grips have no effect. Pages are swapped
 * through setPage(), while the dialog host stays in the page area.
 */
#include "desktop/window_frame.h"

#include "desktop/window_setup.h"
#include "platform/plugins.h"
#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <functional>

namespace tavimo {
namespace {

constexpr int kDimMs = 160;
constexpr int kButtonFadeMs = 90;
constexpr int kDragThreshold = 3;  // pixels of movement before a press becomes a window move
constexpr QRgb kCloseHover = 0xFFC42B1C;
constexpr QRgb kPillText = 0xFFFFC2B0;

// Null when no window manager is registered, so callers test the result before use. It is looked
// up again at each press or click instead of being stored by the buttons, the drag area or the
// grips.
WindowManager* windowManager() { return Plugins::hasWindowManager() ? &Plugins::windowManager() : nullptr; }

enum class _Kind { minimize, maximize, restore, close };

QString accessibleNameOf(_Kind kind) {
    switch (kind) {
    case _Kind::minimize:
        return QStringLiteral("Minimize");
    case _Kind::maximize:
        return QStringLiteral("Maximize");
    case _Kind::restore:
        return QStringLiteral("Restore");
    case _Kind::close:
        return QStringLiteral("Close");
    }
    // Reached only by a value outside the enum. The switch has no default label, so a compiler can
    // warn when a new kind is added without a name.
    return {};
}

// The caption glyphs, drawn with a 1-pixel anti-aliased stroke in a w × h box.
class _GlyphPainter {
public:
    _GlyphPainter(_Kind kind, QColor colour) : m_kind(kind), m_colour(std::move(colour)) {}

    // Draws relative to the box's top-left corner and restores the painter afterwards, so the
    // caller's pen, brush and transform survive. The outlines are inset by half a pixel because a
    // stroke is centred on its path: in a box 10 wide the maximise outline runs from 0.5 to 9.5,
    // and its 1-pixel stroke covers exactly 0 to 10.
    void paint(QPainter& p, const QRectF& box) const {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(box.topLeft());
        QPen pen(m_colour, 1.0);
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const qreal w = box.width();
        const qreal h = box.height();
        switch (m_kind) {
        case _Kind::minimize:
            p.drawLine(QPointF(0, h / 2), QPointF(w, h / 2));
            break;
        case _Kind::maximize:
            p.drawRoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(w - 0.5, h - 0.5)), 1.5, 1.5);
            break;
        case _Kind::restore: {
            p.drawRoundedRect(QRectF(QPointF(0.5, 2.5), QPointF(w - 2.5, h - 0.5)), 1.2, 1.2);
            // Only the part of the rear window that the front one leaves visible, as an open path.
            // In a 10 × 10 box the front square spans (0.5, 2.5) to (7.5, 9.5). The path starts on
            // its top edge at (2.5, 2.5), goes up and round through (9.5, 0.5), and ends on its
            // right edge at (7.5, 7.5).
            QPainterPath back;
            back.moveTo(2.5, 2.5);
            back.lineTo(2.5, 0.5);
            back.lineTo(w - 0.5, 0.5);
            back.lineTo(w - 0.5, h - 2.5);
            back.lineTo(w - 2.5, h - 2.5);
            p.drawPath(back);
            break;
        }
        case _Kind::close:
            p.drawLine(QPointF(0, 0), QPointF(w, h));
            p.drawLine(QPointF(w, 0), QPointF(0, h));
            break;
        }
        p.restore();
    }

private:
    _Kind m_kind;
    QColor m_colour;
};

// One caption button. Never takes the keyboard focus, so pressing it leaves the focus in the page or
// dialog where the user was typing.
class _WindowButton : public QAbstractButton {
public:
    // The action runs on clicked(), so releasing the pointer outside the button cancels it. Qt has
    // already updated isDown() when it emits pressed() and released(), so targetBackground() sees
    // the new state in both handlers. The first background is set directly, which leaves nothing
    // to fade when the button first appears.
    _WindowButton(_Kind kind, std::function<void()> action, QWidget* parent)
        : QAbstractButton(parent), m_kind(kind) {
        setFixedSize(46, TavimoWindowFrame::titleBarHeight);
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_Hover);
        setAccessibleName(accessibleNameOf(kind));
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
        connect(this, &QAbstractButton::pressed, this, [this] { fadeTo(targetBackground()); });
        connect(this, &QAbstractButton::released, this, [this] { fadeTo(targetBackground()); });
        m_fade.setDuration(kButtonFadeMs);
        connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_background = v.value<QColor>();
            update();
        });
        m_background = targetBackground();
    }

    // Changes only the glyph and the accessible name, not the background. That is enough for the
    // switch between maximise and restore, which share their colours; a change to or from close
    // would keep the old colour until the next hover or press.
    void setKind(_Kind kind) {
        if (kind == m_kind)
            return;
        m_kind = kind;
        setAccessibleName(accessibleNameOf(kind));
        update();
    }
    _Kind kind() const { return m_kind; }
    bool hovered() const { return m_hovered; }

protected:
    // The flag has to change before fadeTo() is called, because targetBackground() reads it.
    void enterEvent(QEnterEvent* e) override {
        m_hovered = true;
        fadeTo(targetBackground());
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        m_hovered = false;
        fadeTo(targetBackground());
        QAbstractButton::leaveEvent(e);
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), m_background);
        QColor glyph = Qt::white;
        // The glyph's opacity follows the hover flag at once; only the background is eased.
        glyph.setAlphaF(m_hovered ? 1.0f : 0.82f);
        const QRectF box(QPointF((width() - 10) / 2.0, (height() - 10) / 2.0), QSizeF(10, 10));
        _GlyphPainter(m_kind, glyph).paint(p, box);
    }

private:
    // At rest the colour is the hover colour with zero alpha, not plain transparent black. The
    // fade then changes only the alpha: close goes from 0x00C42B1C to 0xFFC42B1C without passing
    // through darker tints. While pressed, both looks become slightly weaker than on hover.
    QColor targetBackground() const {
        if (!m_hovered)
            return m_kind == _Kind::close ? QColor::fromRgba(kCloseHover & 0x00FFFFFF) : QColor(255, 255, 255, 0);
        if (m_kind == _Kind::close)
            return tokens::withOpacity(QColor::fromRgba(kCloseHover), isDown() ? 0.85 : 1.0);
        return tokens::withOpacity(Qt::white, isDown() ? 0.06 : 0.09);
    }

    // Starts from the colour on screen, not from the last target, so a pointer that leaves halfway
    // through a fade turns it round without a jump. The way back still takes the full
    // kButtonFadeMs. The running fade is stopped first, since its next step would otherwise
    // overwrite a colour set directly here.
    void fadeTo(const QColor& target) {
        m_fade.stop();
        if (ReduceMotion::enabled() || m_background == target) {
            m_background = target;
            update();
            return;
        }
        m_fade.setStartValue(m_background);
        m_fade.setEndValue(target);
        m_fade.start();
    }

    _Kind m_kind;
    bool m_hovered = false;
    QColor m_background;
    QVariantAnimation m_fade;
};

// The product mark, the product word and a pill with the app word, in one row.
class _Brand : public QWidget {
public:
    // The fonts must be complete before layoutWidth() measures with them. The size is fixed once
    // here, so a later change to a font or word would also need a new setFixedSize(). The pill
    // shows the word in capitals, while the accessible name keeps the caller's spelling.
    _Brand(const QString& appWord, QWidget* parent) : QWidget(parent), m_appWord(appWord.toUpper()) {
        setAttribute(Qt::WA_TransparentForMouseEvents);  // presses belong to the drag area under it
        m_wordFont = ThemeData::familyFont(ThemeData::headingFamily());
        m_wordFont.setPixelSize(15);
        m_wordFont.setWeight(QFont::Bold);
        m_wordFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        m_pillFont = ThemeData::familyFont(ThemeData::bodyFamily());
        m_pillFont.setPixelSize(10);
        m_pillFont.setWeight(QFont::ExtraBold);
        m_pillFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
        setAccessibleName(QStringLiteral("Tavimo ") + appWord);
        setFixedSize(layoutWidth(), TavimoWindowFrame::titleBarHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal mid = height() / 2.0;
        // The title bar is always in the dark theme, so the dark mark.
        TavimoLogo::paintMark(p, QRectF(0, mid - kLogo / 2.0, kLogo, kLogo), false, true);

        // These steps along x must match the sums in layoutWidth(), or the pill is cut off at the
        // widget's right edge. The word starts at 24 + 8 = 32.
        const QFontMetricsF word(m_wordFont);
        qreal x = kLogo + kGap;
        p.setFont(m_wordFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(x, 0, word.horizontalAdvance(m_word) + 2, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   m_word);
        x += word.horizontalAdvance(m_word) + kGap;

        if (m_appWord.isEmpty())
            return;
        const QFontMetricsF pill(m_pillFont);
        const QRectF box(x, mid - kPillHeight / 2.0, pill.horizontalAdvance(m_appWord) + 2 * kPillPadding,
                         kPillHeight);
        QLinearGradient fill(box.topLeft(), box.topRight());
        fill.setColorAt(0.0, tokens::withOpacity(QColor::fromRgba(tokens::gradientStart), 0.22));
        fill.setColorAt(0.5, tokens::withOpacity(QColor::fromRgba(tokens::gradientMid), 0.22));
        fill.setColorAt(1.0, tokens::withOpacity(QColor::fromRgba(tokens::gradientEnd), 0.22));
        // Moved in by half a pixel so that the 1-pixel outline stays inside the box. The height
        // drops from 18 to 17 and the radius becomes 8.5, which makes both ends full half circles.
        const QRectF edge = box.adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(tokens::withOpacity(QColor::fromRgba(tokens::gradientMid), 0.45), 1.0));
        p.setBrush(fill);
        p.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);
        p.setFont(m_pillFont);
        p.setPen(QColor::fromRgba(kPillText));
        p.drawText(box, Qt::AlignCenter, m_appWord);
    }

private:
    static constexpr int kLogo = 24;
    static constexpr int kGap = 8;
    static constexpr int kPillHeight = 18;
    static constexpr int kPillPadding = 8;

    // Adds up what paintEvent() draws, leaving out the pill and its gap when there is no app word.
    // With a word 50 wide and pill text 30 wide this gives 24 + 8 + 50 = 82, then 8 + 30 + 16 more
    // for the pill, 136 in all. Rounding up and 2 spare pixels make it 138.
    int layoutWidth() const {
        const QFontMetricsF word(m_wordFont);
        const QFontMetricsF pill(m_pillFont);
        qreal w = kLogo + kGap + word.horizontalAdvance(m_word);
        if (!m_appWord.isEmpty())
            w += kGap + pill.horizontalAdvance(m_appWord) + 2 * kPillPadding;
        return int(std::ceil(w)) + 2;
    }

    QString m_word = QStringLiteral("Tavimo");
    QString m_appWord;
    QFont m_wordFont;
    QFont m_pillFont;
};

// Takes every press in its area: press-and-move moves the window, a double click toggles maximise.
class _DragArea : public QWidget {
public:
    _DragArea(std::function<void()> toggleMaximize, QWidget* parent)
        : QWidget(parent), m_toggleMaximize(std::move(toggleMaximize)) {
        setObjectName(QStringLiteral("dragArea"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    // Accepts every button so that the press does not travel on to the parent, but only the left
    // one arms a move. Nothing moves yet: mouseMoveEvent() decides that once the pointer has gone
    // far enough.
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        m_moving = false;
        m_manual = false;
        // Global coordinates, because positions relative to this widget would shift along with the
        // window while it is being moved.
        m_pressAt = m_last = e->globalPosition().toPoint();
    }

    void mouseMoveEvent(QMouseEvent* e) override {
        e->accept();
        if (!m_pressed || !(e->buttons() & Qt::LeftButton))
            return;
        const QPoint at = e->globalPosition().toPoint();
        WindowManager* window = windowManager();
        if (!window)
            return;
        if (!m_moving) {
            // The distance is the sum of both axes: a move by (1, 1) counts 2 and still belongs to
            // a click, while (2, 1) counts 3 and starts the drag.
            if ((at - m_pressAt).manhattanLength() < kDragThreshold)
                return;
            // Set before the platform is asked, so startDragging() is tried once per press,
            // whatever it answers.
            m_moving = true;
            if (window->startDragging()) {
                m_pressed = false;  // the platform moves the window from here on
                return;
            }
            m_manual = true;  // the platform refused: follow the pointer ourselves
        }
        // On the first manual step m_last is still the press point, so the window also makes up
        // the distance spent on the threshold. A press at (100, 100) followed by a move to (104,
        // 100) shifts it by (4, 0).
        if (m_manual && at != m_last) {
            window->moveBy(at - m_last);
            m_last = at;
        }
    }

    void mouseReleaseEvent(QMouseEvent* e) override {
        e->accept();
        m_pressed = m_moving = m_manual = false;
    }

    // Qt delivers the second press of a double click here instead of to mousePressEvent(). With
    // the flags cleared, moving the pointer before the second release does not start a drag on top
    // of the toggle.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        e->accept();
        m_pressed = m_moving = m_manual = false;
        if (e->button() == Qt::LeftButton && m_toggleMaximize)
            m_toggleMaximize();
    }

private:
    std::function<void()> m_toggleMaximize;
    bool m_pressed = false;
    bool m_moving = false;
    bool m_manual = false;
    QPoint m_pressAt;
    QPoint m_last;
};

// An invisible band along an edge or in a corner of the window: shows the resize cursor and hands a press
// to the platform's own resize.
class _ResizeGrip : public QWidget {
public:
    _ResizeGrip(Qt::Edges edges, QWidget* parent) : QWidget(parent), m_edges(edges) {
        setProperty(DialogHost::aboveDialogsProperty, true);
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        if (horizontal && vertical) {
            // The top-left and bottom-right corners lie on the falling diagonal and the other two
            // on the rising one, so opposite corners share a cursor.
            const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
        setObjectName(QStringLiteral("resizeGrip"));
    }
    Qt::Edges edges() const { return m_edges; }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        e->accept();
        if (e->button() != Qt::LeftButton)
            return;
        // The whole resize is left to the window manager: the grip keeps no drag state and follows
        // no pointer moves itself.
        if (WindowManager* window = windowManager())
            window->startResizing(m_edges);
    }

private:
    Qt::Edges m_edges;
};

// The bar paints the window's own background, so it looks the same wherever it is drawn (dimmed, grabbed).
class _TitleBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor::fromRgba(windowBackground));
    }
};

}  // namespace

// Takes over the page and the title bar views by giving them parents inside the frame. The order
// of construction matters: the page area and its layout must exist before setPage(), and the
// middle button and the grips before the first setMaximized().
TavimoWindowFrame::TavimoWindowFrame(QString appWord, QWidget* page, QList<QWidget*> titleBarViews,
                                     QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("windowFrame"));
    // Tells Qt not to clear the background before painting. This holds only as long as
    // paintEvent() fills the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title bar is drawn in the dark theme with the default brand, whatever theme the pages use.
    m_titleBar = new _TitleBar(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->setFixedHeight(titleBarHeight);
    ThemeScope::apply(m_titleBar, TavimoTheme::dark());
    auto* row = new QHBoxLayout(m_titleBar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* drag = new _DragArea([this] { toggleMaximize(); }, m_titleBar);
    auto* dragRow = new QHBoxLayout(drag);
    dragRow->setContentsMargins(14, 0, 0, 0);
    dragRow->addWidget(new _Brand(appWord, drag), 0, Qt::AlignVCenter);
    dragRow->addStretch(1);
    row->addWidget(drag, 1);
    // The views stand between the drag area and the caption buttons, in list order, with null
    // entries skipped. They are siblings of the drag area and not its children, so a press on them
    // does not reach it and move the window.
    for (QWidget* view : titleBarViews) {
        if (!view)
            continue;
        view->setParent(m_titleBar);
        row->addWidget(view, 0, Qt::AlignVCenter);
    }
    auto* minimize = new _WindowButton(
        _Kind::minimize,
        [] {
            if (WindowManager* window = windowManager())
                window->minimize();
        },
        m_titleBar);
    auto* middle = new _WindowButton(_Kind::maximize, [this] { toggleMaximize(); }, m_titleBar);
    auto* close = new _WindowButton(
        _Kind::close,
        [] {
            if (WindowManager* window = windowManager())
                window->close();
        },
        m_titleBar);
    m_middleButton = middle;
    row->addWidget(minimize);
    row->addWidget(middle);
    row->addWidget(close);
    column->addWidget(m_titleBar);

    // The effect covers the title bar with everything in it, so brand, views and buttons dim
    // together without knowing about the focus. The title bar owns it.
    m_dim = new QGraphicsOpacityEffect(m_titleBar);
    m_dim->setOpacity(1.0);
    m_titleBar->setGraphicsEffect(m_dim);
    m_dimAnimation = new QVariantAnimation(this);
    m_dimAnimation->setDuration(kDimMs);
    m_dimAnimation->setEasingCurve(QEasingCurve::Linear);
    connect(m_dimAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { m_dim->setOpacity(v.toReal()); });

    // The page area; the dialog host is its sibling, so a new page never takes a dialog with it.
    m_pageArea = new QWidget(this);
    m_pageArea->setObjectName(QStringLiteral("pageArea"));
    m_pageLayout = new QVBoxLayout(m_pageArea);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    column->addWidget(m_pageArea, 1);
    m_host = new DialogHost(m_pageArea);
    setPage(page);

    for (Qt::Edges edges : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                            Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                            Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
        auto* grip = new _ResizeGrip(edges, this);
        // The grips lie over the title bar and the page area, so they must be in front of both to
        // receive a press at the window's edge. Their geometry comes from placeGrips() on resize.
        grip->raise();
        m_grips.append(grip);
    }

    if (WindowManager* window = windowManager()) {
        connect(window, &WindowManager::maximized, this, [this] { setMaximized(true); });
        connect(window, &WindowManager::unmaximized, this, [this] { setMaximized(false); });
        connect(window, &WindowManager::focused, this, [this] { setFocused(true); });
        connect(window, &WindowManager::blurred, this, [this] { setFocused(false); });
        // The signals report only later changes, so a window that is already maximised needs its
        // state read once here.
        setMaximized(window->isMaximized());
    }
}

TavimoWindowFrame::~TavimoWindowFrame() = default;

// Takes ownership of the page and disposes of the one before it. Null stands for an empty page, so
// m_page points to a widget after every call.
void TavimoWindowFrame::setPage(QWidget* page) {
    // Passing the current page again must not go on, as the code below would delete the very page
    // it is about to show. Null is let through so that it still gets its empty widget.
    if (page && page == m_page)
        return;
    if (QWidget* old = m_page) {
        m_pageLayout->removeWidget(old);
        old->hide();
        // Deleted only once control is back in the event loop, so a page can trigger its own
        // replacement from one of its handlers. It is hidden until then.
        old->deleteLater();
    }
    m_page = page ? page : new QWidget;
    m_page->setParent(m_pageArea);
    m_pageLayout->addWidget(m_page);
    // A widget given a new parent that is already on screen stays hidden until it is shown
    // explicitly.
    m_page->show();
}

// The opacity drawn at this moment; during a fade it lies between the two end values.
qreal TavimoWindowFrame::titleBarOpacity() const { return m_dim->opacity(); }

// Applies a state the window manager has reported; it does not request one. Repeated reports of
// the same state change nothing visible.
void TavimoWindowFrame::setMaximized(bool on) {
    m_maximized = on;
    // The cast relies on the constructor storing a _WindowButton in m_middleButton.
    static_cast<_WindowButton*>(m_middleButton)->setKind(on ? _Kind::restore : _Kind::maximize);
    // A maximised window has no edges to pull.
    for (QWidget* grip : std::as_const(m_grips))
        grip->setVisible(!on);
}

// Fades from the opacity on screen, so a focus change in the middle of a fade reverses smoothly,
// again over the full kDimMs. The animation is stopped before the reduce-motion branch, or a fade
// still running would overwrite the value set there.
void TavimoWindowFrame::setFocused(bool on) {
    if (on == m_focused)
        return;
    m_focused = on;
    const qreal target = on ? 1.0 : blurredOpacity;
    m_dimAnimation->stop();
    if (ReduceMotion::enabled()) {
        m_dim->setOpacity(target);
        return;
    }
    m_dimAnimation->setStartValue(m_dim->opacity());
    m_dimAnimation->setEndValue(target);
    m_dimAnimation->start();
}

// Shared by the middle caption button and a double click on the drag area. Until the window
// manager reports back, a second call sends the same request again.
void TavimoWindowFrame::toggleMaximize() {
    WindowManager* window = windowManager();
    if (!window)
        return;
    // The flag changes when the window manager reports the new state, not here.
    if (m_maximized)
        window->unmaximize();
    else
        window->maximize();
}

void TavimoWindowFrame::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(windowBackground));
}

void TavimoWindowFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeGrips();
}

// Grips are placed by their edges, not by their position in the list, and bottom-right is the
// remaining case. The strips begin where the corners end, so none overlap. With a border of 6 in a
// 1000 × 600 window, the corners are 12 × 12, the left strip is 6 × 576 from y = 12, and the top
// strip is 976 × 6 from x = 12. Hidden grips are placed too, so they fit as soon as the window is
// restored.
void TavimoWindowFrame::placeGrips() {
    const int b = resizeBorder;
    const int c = 2 * resizeBorder;  // corners are a little larger, so they are easy to catch
    const int w = width();
    const int h = height();
    for (QWidget* widget : std::as_const(m_grips)) {
        const Qt::Edges e = static_cast<_ResizeGrip*>(widget)->edges();
        QRect r;
        if (e == Qt::LeftEdge)
            r = QRect(0, c, b, h - 2 * c);
        else if (e == Qt::RightEdge)
            r = QRect(w - b, c, b, h - 2 * c);
        else if (e == Qt::TopEdge)
            r = QRect(c, 0, w - 2 * c, b);
        else if (e == Qt::BottomEdge)
            r = QRect(c, h - b, w - 2 * c, b);
        else if (e == (Qt::TopEdge | Qt::LeftEdge))
            r = QRect(0, 0, c, c);
        else if (e == (Qt::TopEdge | Qt::RightEdge))
            r = QRect(w - c, 0, c, c);
        else if (e == (Qt::BottomEdge | Qt::LeftEdge))
            r = QRect(0, h - c, c, c);
        else
            r = QRect(w - c, h - c, c, c);
        widget->setGeometry(r);
    }
}

}  // namespace tavimo
