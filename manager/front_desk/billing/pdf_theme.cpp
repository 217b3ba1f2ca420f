/*
 * Turns two font files into the family names that a PDF theme carries. A worker thread reads the
 * bytes; the coroutine then checks that both are there and registers them. What was registered is
 * remembered by content while the program runs, so a repeated call reads the files again but adds
 * no second copy.
 */
#include "manager/front_desk/billing/pdf_theme.h"

#include "widgets/assets.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <stdexcept>

namespace tavimo {
namespace {

QString fontPath(const QString& face) {
    return QDir(assetDataDir()).filePath(QStringLiteral("assets/fonts/PlusJakartaSans-%1.ttf").arg(face));
}

// The family of a font file's bytes, registering them the first time these bytes are seen.
QString familyOf(const QByteArray& bytes, const QString& path) {
    // Keyed by a hash of the bytes, not by the path: a font file changed on disk is registered as
    // a new font. The table has no lock, so calls must stay on one thread.
    static QHash<QByteArray, QString> known;
    const QByteArray key = QCryptographicHash::hash(bytes, QCryptographicHash::Sha1);
    if (auto it = known.constFind(key); it != known.constEnd())
        return *it;
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty())
        throw std::runtime_error(("The PDF font is not a TrueType font: " + path).toStdString());
    known.insert(key, families.first());
    return families.first();
}

}  // namespace

QCoro::Task<PdfTheme> pdfTheme() {
    const QString regularPath = fontPath(QStringLiteral("Regular"));
    const QString boldPath = fontPath(QStringLiteral("Bold"));
    // Read off the UI thread; the font database is touched only here, on the UI thread.
    QFuture<QList<QByteArray>> reading = QtConcurrent::run([regularPath, boldPath] {
        QList<QByteArray> out;
        for (const QString& path : {regularPath, boldPath}) {
            QFile file(path);
            // A file that cannot be opened becomes an empty array, which keeps two entries in the
            // order of the paths; the indexing after the await relies on that.
            out << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        }
        return out;
    });
    const QList<QByteArray> files = co_await reading;
    if (files[0].isEmpty())
        throw std::runtime_error(("The PDF font is missing: " + regularPath).toStdString());
    if (files[1].isEmpty())
        throw std::runtime_error(("The PDF font is missing: " + boldPath).toStdString());
    PdfTheme theme;
    theme.regular = familyOf(files[0], regularPath);
    theme.bold = familyOf(files[1], boldPath);
    co_return theme;
}

}  // namespace tavimo
