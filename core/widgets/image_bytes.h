#pragma once
// Pictures from bytes in hand (a logo, a map tile, an upload). Qt finds a picture's format by asking every
// image plug-in whether it can read the bytes, which loads all of them and the libraries behind them (TIFF,
// WebP, colour management…) into a process that shows a PNG. The common formats are told by their first
// bytes instead, so only the one decoder needed is loaded; other bytes are still probed as before.

#include <QByteArray>
#include <QImage>

namespace tavimo {

// "png", "jpeg", "gif", "webp", "bmp" or "ico" from the bytes' signature; empty when it is none of these.
QByteArray imageFormatOf(const QByteArray& bytes);

// QImage::fromData with the format told by the signature (a null picture for bytes that are no picture).
QImage pictureFromBytes(const QByteArray& bytes);

}  // namespace tavimo
