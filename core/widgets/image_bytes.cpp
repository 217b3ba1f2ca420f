#include "widgets/image_bytes.h"

namespace tavimo {

QByteArray imageFormatOf(const QByteArray& bytes) {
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

QImage pictureFromBytes(const QByteArray& bytes) {
    const QByteArray format = imageFormatOf(bytes);
    QImage image = QImage::fromData(bytes, format.isEmpty() ? nullptr : format.constData());
    // A file that starts like one format but is another (or damaged) is still read if any decoder can.
    if (image.isNull() && !format.isEmpty())
        image = QImage::fromData(bytes);
    return image;
}

}  // namespace tavimo
