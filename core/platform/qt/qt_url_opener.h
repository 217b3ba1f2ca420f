#pragma once

#include "platform/plugins.h"

namespace tavimo {

// Hands http(s) addresses to the system browser; refuses every other scheme (file:, javascript:, custom
// handlers), because addresses come from the service and from users.
class QtUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override { return isWebAddress(url); }
    QCoro::Task<bool> open(QUrl url) override;
};

}  // namespace tavimo
