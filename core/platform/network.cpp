#include "network.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>

namespace tavimo {

QNetworkAccessManager& networkManager() {
    // Parented to the application so it goes before Qt's network internals do.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

}  // namespace tavimo
