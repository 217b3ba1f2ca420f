/*
 * Lets the user choose a colour by dragging, by typing hex or from presets, with one hue,
 * saturation and value triple as the shared state. Every input builds a new triple and passes it
 * to set(), which stores it, rewrites the hex field and repaints the views; their paint functions
 * read the stored triple each time. The confirm button ends the dialog with the current colour,
 * which the coroutine at the end hands to its caller.
 */
#include "widgets/color_picker.h"

#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/paint_util.h"
#include "widgets/picker_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>
#include <cmath>
#include <functional>

namespace tavimo {

// Each component is padded to two digits, so a red of 5 becomes "05" and the text always has six
// digits after the "#".
QString colorToHex(const QColor& colour) {
    const QColor c = colour.toRgb();
    return QStringLiteral("#%1%2%3")
        .arg(c.red(), 2, 16, QLatin1Char('0'))
        .arg(c.green(), 2, 16, QLatin1Char('0'))
        .arg(c.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

Hsv Hsv::fromColor(const QColor& colour) {
    const QColor c = colour.toHsv();
    const qreal hue = c.hsvHueF();
    // Qt reports a hue of -1 for colours without one; it is replaced by 0 rather than scaled to
    // -360.
    return Hsv{hue < 0 ? 0 : hue * 360, c.hsvSaturationF(), c.valueF()};
}

QColor Hsv::toColor() const {
    // fmod keeps the sign, hence the correction after it: -30 becomes 330. A hue of 360 becomes 0,
    // the same red.
    qreal h = std::fmod(hue, 360.0);
    if (h < 0)
        h += 360;
    // Through 8-bit RGB: the colour compares equal to the same colour read from its hex text.
    return QColor(QColor::fromHsvF(float(h / 360), float(qBound<qreal>(0, saturation, 1)),
                                   float(qBound<qreal>(0, value, 1)), 1.0f)
                      .rgb());
}

namespace {

QColor pureHue(qreal hue) { return Hsv{hue, 1, 1}.toColor(); }

// A handle: a disc with a white ring and a soft shadow.
void paintHandle(QPainter& p, const QRectF& box, const QColor& fill) {
    QPainterPath disc;
    disc.addEllipse(box);
    paint::drawBlurredPath(p, disc, QColor(0, 0, 0, qRound(255 * 0.38)), paint::sigmaForBlur(4));
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(fill);
    // The 3 px ring is centred on the ellipse's edge, so an inset of 1.5 keeps it within the box.
    p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
}

// A widget that paints with a function and hands presses and drags (of the left button) to another.
class DragSurface : public QWidget {
public:
    // The drag function gets positions in this widget's coordinates. Qt keeps sending moves here
    // while the button is held, even outside the widget, so the position can be negative or past
    // the size and the receiver has to clamp it.
    DragSurface(QSize size, std::function<void(QPainter&, QWidget*)> painter, std::function<void(QPointF)> onDrag,
                QWidget* parent)
        : QWidget(parent), m_paint(std::move(painter)), m_drag(std::move(onDrag)) {
        setFixedSize(size);
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        m_paint(p, this);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton)
            return;
        m_dragging = true;
        m_drag(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // The flag limits drags to those begun with the left button on this widget.
        if (m_dragging)
            m_drag(e->position());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton)
            m_dragging = false;
    }

private:
    std::function<void(QPainter&, QWidget*)> m_paint;
    std::function<void(QPointF)> m_drag;
    bool m_dragging = false;
};

constexpr int presetSize = 24;
constexpr int presetGap = 6;
// n presets need n sizes but only n - 1 gaps, so one gap is added to the width before dividing:
// (320 + 6) / 30 gives 10 in a row.
int presetsPerRow() { return qMax(1, (ColorPickerPanel::areaWidth + presetGap) / (presetSize + presetGap)); }

}  // namespace

const QList<QRgb>& ColorPickerPanel::presets() {
    static const QList<QRgb> list{0xFFE8205E, 0xFFFF5A4E, 0xFFFF8A1F, 0xFFC2185B, 0xFF8E24AA, 0xFF5E35B1,
                                  0xFF3949AB, 0xFF1E88E5, 0xFF00897B, 0xFF2E7D32, 0xFF6D4C41, 0xFF212121};
    return list;
}

// Both the painting and the hit test use this, so what is seen and what is clicked stay aligned.
// Index 11 falls in row 1, column 1, with its centre at (42, 42).
QPoint ColorPickerPanel::presetCentre(int index) const {
    const int row = index / presetsPerRow();
    const int col = index % presetsPerRow();
    return QPoint(col * (presetSize + presetGap) + presetSize / 2, row * (presetSize + presetGap) + presetSize / 2);
}

ColorPickerPanel::ColorPickerPanel(const QColor& start, QWidget* parent)
    : QWidget(parent), m_hsv(Hsv::fromColor(start)) {
    auto* frame = new PickerFrame(QStringLiteral("Brand colour"), this);
    setAccessibleName(QStringLiteral("Brand colour"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    QVBoxLayout* body = frame->body();

    m_area = new DragSurface(
        QSize(areaWidth, areaHeight),
        [this](QPainter& p, QWidget* w) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(w->rect()), 12, 12);
            p.setClipPath(clip);
            // White to the pure hue across, then clear to black downwards, gives the HSV colour at
            // each point. For red at half saturation and half value, the first layer gives about
            // (255, 128, 128) and the second halves it to about (128, 64, 64).
            QLinearGradient across(0, 0, areaWidth, 0);
            across.setColorAt(0, Qt::white);
            across.setColorAt(1, pureHue(m_hsv.hue));
            p.fillRect(w->rect(), across);
            QLinearGradient down(0, 0, 0, areaHeight);
            down.setColorAt(0, QColor(0, 0, 0, 0));
            down.setColorAt(1, Qt::black);
            p.fillRect(w->rect(), down);
            // The handle is centred on the colour's point, and the rounded clip still applies, so
            // it is cut off at the edges of the area.
            const QRectF handle(m_hsv.saturation * areaWidth - 10, (1 - m_hsv.value) * areaHeight - 10, 20, 20);
            paintHandle(p, handle, color());
        },
        [this](QPointF pos) {
            // Starting from the stored triple keeps the hue while dragging through white, grey or
            // black, where the colour alone could not give it back.
            Hsv next = m_hsv;
            next.saturation = qBound<qreal>(0, pos.x() / areaWidth, 1);
            // Value runs upwards while y runs downwards: y = 50 of 200 gives 0.75.
            next.value = 1 - qBound<qreal>(0, pos.y() / areaHeight, 1);
            set(next);
        },
        frame);
    m_area->setObjectName(QStringLiteral("saturationValue"));
    m_area->setAccessibleName(QStringLiteral("Saturation and brightness"));
    body->addWidget(m_area, 0, Qt::AlignHCenter);
    body->addSpacing(12);

    // The hue handle is 22 wide and may stand half outside the bar at either end: the view is wider
    // than the bar by the handle's half on each side.
    constexpr int overhang = 11;
    m_hueBar = new DragSurface(
        QSize(areaWidth + 2 * overhang, 22),
        [this](QPainter& p, QWidget*) {
            p.translate(overhang, 0);
            QLinearGradient across(0, 0, areaWidth, 0);
            // Seven stops, 60° apart, with red at both ends. Between neighbouring stops only one
            // RGB component changes, so plain blending follows the hue circle.
            for (int i = 0; i <= 6; ++i)
                across.setColorAt(i / 6.0, pureHue(i * 60.0));
            QPainterPath bar;
            bar.addRoundedRect(QRectF(0, 0, areaWidth, 22), 11, 11);
            p.fillPath(bar, across);
            paintHandle(p, QRectF(m_hsv.hue / 360 * areaWidth - 11, 0, 22, 22), pureHue(m_hsv.hue));
        },
        [this](QPointF pos) {
            Hsv next = m_hsv;
            // Undoes the painter's shift: x = 171 gives 160 / 320, a hue of 180. The right end is
            // stored as 360, not wrapped to 0, so the handle stays there instead of jumping to the
            // left end.
            next.hue = qBound<qreal>(0, (pos.x() - overhang) / areaWidth, 1) * 360;
            set(next);
        },
        frame);
    m_hueBar->setObjectName(QStringLiteral("hueBar"));
    m_hueBar->setAccessibleName(QStringLiteral("Hue"));
    body->addWidget(m_hueBar, 0, Qt::AlignHCenter);
    body->addSpacing(16);

    auto* rowView = new QWidget(frame);
    rowView->setFixedWidth(areaWidth);
    auto* row = new QHBoxLayout(rowView);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Reuses the drag surface for painting only; its drag function is empty, so presses do not
    // change the colour.
    m_swatch = new DragSurface(
        QSize(44, 44),
        [this](QPainter& p, QWidget* w) {
            p.setPen(Qt::NoPen);
            p.setBrush(color());
            p.drawRoundedRect(QRectF(w->rect()), 12, 12);
        },
        [](QPointF) {}, rowView);
    m_swatch->setCursor(Qt::ArrowCursor);
    m_swatch->setObjectName(QStringLiteral("swatch"));
    row->addWidget(m_swatch, 0, Qt::AlignBottom);
    auto* fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    auto* label = new QLabel(QStringLiteral("Hex"), rowView);
    label->setFont(ThemeData::font(TextRole::LabelMedium));
    label->setProperty("tone", QStringLiteral("muted"));
    fieldColumn->addWidget(label);
    m_hex = new QLineEdit(colorToHex(color()), rowView);
    m_hex->setObjectName(QStringLiteral("hex"));
    m_hex->setAccessibleName(QStringLiteral("Hex"));
    m_hex->setMaxLength(32);
    label->setBuddy(m_hex);
    fieldColumn->addWidget(m_hex);
    row->addLayout(fieldColumn, 1);
    body->addWidget(rowView, 0, Qt::AlignHCenter);
    body->addSpacing(12);

    // Rounds up to whole rows: 12 presets at 10 a row take 2 rows, making the view 2 × 24 + 6 = 54
    // high.
    const int rows = (int(presets().size()) + presetsPerRow() - 1) / presetsPerRow();
    m_presets = new DragSurface(
        QSize(areaWidth, rows * presetSize + (rows - 1) * presetGap),
        [this](QPainter& p, QWidget*) {
            const ThemeData& theme = ThemeScope::of(this);
            for (int i = 0; i < presets().size(); ++i) {
                const QPoint c = presetCentre(i);
                p.setPen(QPen(theme.colors.outlineVariant, 1));
                p.setBrush(QColor::fromRgba(presets()[i]));
                // With its 1 px outline the 23 px circle fills exactly the 24 px cell, and the
                // half-pixel offset keeps the outline inside it.
                p.drawEllipse(QRectF(c.x() - presetSize / 2.0 + 0.5, c.y() - presetSize / 2.0 + 0.5, presetSize - 1,
                                     presetSize - 1));
            }
        },
        [](QPointF) {}, frame);
    m_presets->setObjectName(QStringLiteral("presets"));
    m_presets->setCursor(Qt::PointingHandCursor);
    body->addWidget(m_presets, 0, Qt::AlignHCenter);

    frame->addCancel();
    m_use = frame->addConfirm(QStringLiteral("Use this colour"));
    connect(m_use, &QPushButton::clicked, this, [this] { DialogHost::finish(this, QVariant::fromValue(color())); });
    // Typed text does not touch the stored colour until Return is pressed.
    connect(m_hex, &QLineEdit::returnPressed, this, &ColorPickerPanel::submitHex);
    // A press on a preset picks it.
    struct PresetClicks : QObject {
        ColorPickerPanel* panel;
        // Made a child of the panel, so the filter is destroyed with it and its pointer does not
        // outlive the panel.
        explicit PresetClicks(ColorPickerPanel* p) : QObject(p), panel(p) {}
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() != QEvent::MouseButtonPress)
                return false;
            const QPointF pos = static_cast<QMouseEvent*>(e)->position();
            for (int i = 0; i < presets().size(); ++i) {
                const QPointF d = pos - QPointF(panel->presetCentre(i));
                // Only the disc of radius 12 counts, not the corners of its cell.
                if (std::hypot(d.x(), d.y()) <= presetSize / 2.0) {
                    // The hue is replaced too, so the grey preset resets it to 0.
                    panel->set(Hsv::fromColor(QColor::fromRgba(presets()[i])));
                    return true;
                }
            }
            // Presses between the presets are swallowed as well, so they do not travel on to the
            // widgets behind.
            return true;
        }
    };
    m_presets->installEventFilter(new PresetClicks(this));
}

// The triple must be stored first, because color() and the repaints read it. The presets are not
// repainted, as they do not depend on the chosen colour.
void ColorPickerPanel::set(const Hsv& hsv) {
    m_hsv = hsv;
    m_hex->setText(colorToHex(color()));
    m_area->update();
    m_hueBar->update();
    m_swatch->update();
}

void ColorPickerPanel::submitHex() {
    static const QRegularExpression pattern(QStringLiteral("^#?([0-9A-Fa-f]{6})$"));
    const QRegularExpressionMatch match = pattern.match(m_hex->text().trimmed());
    if (!match.hasMatch())
        return;
    // The pattern has already ensured six hex digits, so the conversion cannot fail. "e8205e" is
    // accepted and set() then shows it as "#E8205E".
    const QRgb rgb = match.captured(1).toUInt(nullptr, 16);
    set(Hsv::fromColor(QColor::fromRgb(rgb | 0xFF000000u)));
}

QCoro::Task<std::optional<QColor>> showColorPickerDialog(QWidget* context, QColor colour) {
    if (!context)
        co_return std::nullopt;
    // DialogHost::open takes the content's parent as the widget whose theme the dialog follows, so
    // the panel is created under the context.
    auto* panel = new ColorPickerPanel(colour, context);
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = true;
    options.width = ColorPickerPanel::areaWidth + 22;  // room for the hue handle at the bar's ends
    options.title = QStringLiteral("Brand colour");
    co_return co_await showDialog<QColor>(context, panel, options);
}

}  // namespace tavimo
