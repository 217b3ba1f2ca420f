/*
 * Opens a URL through the desktop only after canOpen accepts it.
 */
#include "qt_url_opener.h"

#include <QDesktopServices>

namespace tavimo {

QCoro::Task<bool> QtUrlOpener::open(QUrl url) {
    if (!canOpen(url))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

}  // namespace tavimo
