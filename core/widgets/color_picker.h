#pragma once
// The brand colour picker: a saturation–value area, a hue bar, a hex field read on Enter and twelve
// presets. The colour is kept as hue, saturation and value so that passing through a grey keeps the hue.

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tavimo {

// "#" and the red, green and blue components as six upper-case hex digits; alpha is dropped.
QString colorToHex(const QColor& colour);

// Opens "Brand colour" on `colour`; the chosen opaque colour after "Use this colour", nothing after
// "Cancel", Escape or a click beside the dialog.
QCoro::Task<std::optional<QColor>> showColorPickerDialog(QWidget* context, QColor colour);

struct Hsv {
    qreal hue = 0;         // degrees, 0–360
    qreal saturation = 0;  // 0–1
    qreal value = 0;       // 0–1
    static Hsv fromColor(const QColor& colour);  // greys, white and black take hue 0
    QColor toColor() const;                      // opaque
};

class ColorPickerPanel : public QWidget {
public:
    static constexpr int areaWidth = 320;
    static constexpr int areaHeight = 200;
    static const QList<QRgb>& presets();

    explicit ColorPickerPanel(const QColor& start, QWidget* parent = nullptr);

    Hsv hsv() const { return m_hsv; }
    QColor color() const { return m_hsv.toColor(); }
    QLineEdit* hexField() const { return m_hex; }
    QWidget* area() const { return m_area; }
    QWidget* hueBar() const { return m_hueBar; }
    QWidget* presetView() const { return m_presets; }
    QPushButton* useButton() const { return m_use; }
    // The centre of the index-th preset in presetView()'s coordinates.
    QPoint presetCentre(int index) const;

    // Every change of the colour goes through here; the hex field then shows its canonical text.
    void set(const Hsv& hsv);
    // The hex field's text read as a colour; a text that is not six hex digits (with or without "#",
    // blanks around it allowed) changes nothing.
    void submitHex();

private:
    Hsv m_hsv;
    QWidget* m_area;
    QWidget* m_hueBar;
    QWidget* m_swatch;
    QWidget* m_presets;
    QLineEdit* m_hex;
    QPushButton* m_use;
};

}  // namespace tavimo
