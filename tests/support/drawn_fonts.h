#pragma once
// The fonts a widget draws its text with, as its painter resolves them: the widget is rendered onto a device
// whose paint engine keeps the font of every text item and draws nothing.

#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QWidget>

namespace tavimo::test {

class DrawnFonts : public QPaintDevice {
public:
    explicit DrawnFonts(QSize size) : m_size(size) {}
    ~DrawnFonts() override = default;

    QPaintEngine* paintEngine() const override { return &m_engine; }
    const QList<QFont>& fonts() const { return m_engine.fonts; }

protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmWidthMM: return m_size.width() * 254 / 960;
        case PdmHeightMM: return m_size.height() * 254 / 960;
        case PdmNumColors: return 0x7fffffff;
        case PdmDepth: return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
        void drawPath(const QPainterPath&) override {}
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF&, const QTextItem& item) override { fonts.append(item.font()); }
        Type type() const override { return User; }
        QList<QFont> fonts;
    };

    QSize m_size;
    mutable Engine m_engine;
};

// The fonts of the text `widget` and its children draw, at the widget's present size.
inline QList<QFont> fontsDrawnBy(QWidget* widget) {
    DrawnFonts device(widget->size());
    widget->render(&device);
    return device.fonts();
}

}  // namespace tavimo::test
