#pragma once
// The "Reviews" page: what customers wrote after their visits, with the ratings summed up in three tiles
// and one card per review. People who may answer write, change or remove the salon's public reply and
// report a review to the maker for a closer look; everyone else reads.

#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QWidget>

namespace tavimo {

class ManagerState;
class PageScaffold;

class ReviewsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReviewsScreen(QWidget* parent = nullptr);

    // The loader's key: the page's counter (which stays 0), "-" and the selected branch.
    QString loaderKey() const;
    Loader* loader() const { return m_loader; }

    // "Reply to …" with the existing reply to change; an empty reply removes it. Reloads after a post.
    QCoro::Task<void> reply(QJsonObject review);
    // "Report this review" with a reason of at least 3 letters; a note confirms it, then the list reloads.
    QCoro::Task<void> report(QJsonObject review);

private:
    QWidget* build(QWidget* parent, const QJsonObject& loaded);

    ManagerState* m_state = nullptr;
    PageScaffold* m_page = nullptr;
    Loader* m_loader = nullptr;
    int m_counter = 0;
};

}  // namespace tavimo
