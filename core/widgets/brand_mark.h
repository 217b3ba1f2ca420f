#pragma once
// The product's mark drawn in code. The brand pictures under assets/brand are made from it by
// tools/brand; the logo view draws it directly only when a picture is missing.

#include <QRectF>

class QPainter;

namespace tavimo {

enum class MarkStyle {
    Light,  // for light backgrounds: the gradient tile with a white letter
    Dark,   // for dark backgrounds: the same tile in the brighter dark-mode brand
    White,  // white line art for coloured backgrounds
};

void paintTavimoMark(QPainter& painter, const QRectF& rect, MarkStyle style);

}  // namespace tavimo
