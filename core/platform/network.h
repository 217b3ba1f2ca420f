#pragma once
// The program's one network access manager: the REST client, logo loads and map tiles share its
// connections and its cache.

class QNetworkAccessManager;

namespace tavimo {

QNetworkAccessManager& networkManager();

}  // namespace tavimo
