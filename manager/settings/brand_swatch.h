#pragma once
// The pieces of the Branding tab: a round colour swatch whose selection ring grows in over 160 ms, and the
// sample card of the customer app drawn in the theme of a brand colour.

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QString>

class QVariantAnimation;

namespace tavimo {

class BrandSwatch : public QAbstractButton {
    Q_OBJECT
public:
    // `hex` is the preset's text ("#E8205E"); the swatch is marked when it equals the chosen text exactly.
    BrandSwatch(const QString& hex, QWidget* parent = nullptr);

    QString hex() const { return m_hex; }
    bool marked() const { return m_marked; }
    void setMarked(bool marked);
    qreal ring() const { return m_ring; }  // 0 unmarked … 1 marked, animated between

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_hex;
    QColor m_colour;
    bool m_marked = false;
    qreal m_ring = 0;
    QVariantAnimation* m_animation;
};

// The preview: avatar, the salon's name, a sample wait line and "Join queue", in the light theme of the
// shown colour.
class BrandPreview : public QFrame {
public:
    BrandPreview(const QString& name, const QString& logoUrl, const QString& colour, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_fill;
};

}  // namespace tavimo
