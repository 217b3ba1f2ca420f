#pragma once
// Style sheets can only draw pictures from files. The theme's indicator pictures (check boxes, switches,
// radio buttons, the select chevron) depend on the brand colour, so they are written once per distinct
// picture into a folder that lives as long as the program, and the style sheet points at them.

#include <QString>

namespace tavimo::theme_images {

// The path of a file holding `svg`; written on first use. Empty when it cannot be written (the style
// sheet then leaves the indicator to the base style).
QString fileFor(const QByteArray& svg);

}  // namespace tavimo::theme_images
