/*
 * Recognises a picture format by its leading bytes and sets up a reader for just that format.
 * pictureFromBytes tries that reader first, then falls back to Qt's own probing.
 */
#include "widgets/image_bytes.h"

namespace tavimo {

QByteArray imageFormatOf(const QByteArray& bytes) {
    // Lengths are passed explicitly because the ico signature contains zero bytes. The size test
    // must come first, since sliced() needs its range to exist.
    const auto starts = [&](const char* signature, qsizetype length, qsizetype at = 0) {
        return bytes.size() >= at + length && QByteArrayView(bytes).sliced(at, length) == QByteArrayView(signature, length);
    };
    if (starts("\x89PNG\r\n\x1a\n", 8))
        return "png";
    if (starts("\xff\xd8\xff", 3))
        return "jpeg";
    if (starts("GIF87a", 6) || starts("GIF89a", 6))
        return "gif";
    if (starts("RIFF", 4) && starts("WEBP", 4, 8))
        return "webp";
    if (starts("BM", 2) && bytes.size() >= 26)
        return "bmp";
    if (starts("\0\0\1\0", 4) && bytes.size() >= 22)
        return "ico";
    return {};
}

// The reader holds a pointer to the buffer, so m_buffer has to stay declared before m_reader: it
// is built first and destroyed last.
PictureReader::PictureReader(const QByteArray& bytes) : m_reader(&m_buffer) {
    m_buffer.setData(bytes);
    m_buffer.open(QIODevice::ReadOnly);
    if (const QByteArray format = imageFormatOf(bytes); !format.isEmpty()) {
        // Turning detection off is also what formatKnown() reads.
        m_reader.setFormat(format);
        m_reader.setAutoDetectImageFormat(false);
    }
}

QImage pictureFromBytes(const QByteArray& bytes) {
    PictureReader picture(bytes);
    if (picture.formatKnown())
        if (QImage image = picture.reader().read(); !image.isNull())
            return image;
    // No known signature, or one that lies (a damaged file): whichever decoder can read it.
    return QImage::fromData(bytes);
}

}  // namespace tavimo
