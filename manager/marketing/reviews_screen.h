#pragma once
// The "Reviews" page: what customers wrote after their visits, with the ratings summed up in three tiles
// over the list of reviews (ReviewsList: one view over a model, however many there are). People who may
// answer write, change or remove the salon's public reply and report a review to the maker for a closer
// look; everyone else reads. A reload after a reply or a report updates the page in place: the list keeps
// its place.

#include "manager/widgets/loader.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

namespace tavimo {

class ManagerState;
class PageScaffold;
class ReviewsList;
class StatTile;

class ReviewsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ReviewsScreen(QWidget* parent = nullptr);

    // The loader's key: the page's counter (which stays 0), "-" and the selected branch.
    QString loaderKey() const;
    Loader* loader() const { return m_loader; }
    // The list on screen; null while loading, on a failure or without reviews.
    ReviewsList* list() const;

    // "Reply to …" with the existing reply to change; an empty reply removes it. Reloads after a post.
    QCoro::Task<void> reply(QJsonObject review);
    // "Report this review" with a reason of at least 3 letters; a note confirms it, then the list reloads.
    QCoro::Task<void> report(QJsonObject review);

private:
    QWidget* build(QWidget* parent, const QJsonObject& loaded);
    void fill(const QJsonObject& loaded);

    ManagerState* m_state = nullptr;
    QPointer<QWidget> m_body;  // the page the loader shows, kept across reloads
    StatTile* m_average = nullptr;
    StatTile* m_count = nullptr;
    StatTile* m_positive = nullptr;
    QWidget* m_empty = nullptr;
    ReviewsList* m_list = nullptr;
    PageScaffold* m_page = nullptr;
    Loader* m_loader = nullptr;
    int m_counter = 0;
};

}  // namespace tavimo
