#pragma once
// Pictures from bytes in hand (a logo, a map tile, an upload). A reader left to find the format itself, or
// even told "png", first asks every image plug-in whether it can read the bytes, which loads all of them and
// the libraries behind them (TIFF, WebP, colour management…) into a process that shows a PNG. The common
// formats are told by their first bytes instead and read by that one decoder; other bytes are still probed.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace tavimo {

// "png", "jpeg", "gif", "webp", "bmp" or "ico" from the bytes' signature; empty when it is none of these.
QByteArray imageFormatOf(const QByteArray& bytes);

// A reader of a picture's bytes in hand, told their format when their signature shows it, so that no other
// decoder is asked.
class PictureReader {
public:
    explicit PictureReader(const QByteArray& bytes);
    QImageReader& reader() { return m_reader; }
    bool formatKnown() const { return !m_reader.autoDetectImageFormat(); }

private:
    QBuffer m_buffer;
    QImageReader m_reader;
};

// The picture in `bytes`, read by the decoder their signature names; bytes of no known signature, or that
// decoder cannot read, are probed as QImage::fromData does (a null picture for bytes that are no picture).
QImage pictureFromBytes(const QByteArray& bytes);

}  // namespace tavimo
