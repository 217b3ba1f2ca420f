#include "manager/widgets/loader.h"

#include "api/api_exception.h"
#include "money/money.h"
#include "platform/guard.h"
#include "platform/heap.h"
#include "widgets/brand.h"
#include "widgets/empty_state.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <utility>

namespace tavimo {

namespace {

const QString kSomethingWrong = QStringLiteral("Something went wrong. Please try again.");
const QString kUnreadableAmount = QStringLiteral("An amount in the service's answer could not be read.");

QString failureMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.message().isEmpty() ? kSomethingWrong : e.message();
    } catch (const MoneyFormatError&) {
        // Its own text quotes the amount as it came, which may be any length and means nothing at the desk.
        return kUnreadableAmount;
    } catch (const std::exception& e) {
        const QString text = QString::fromUtf8(e.what()).trimmed();
        return text.isEmpty() ? kSomethingWrong : text;
    } catch (...) {
        return kSomethingWrong;
    }
}

bool isOffline(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiException& e) {
        return e.isNetwork();
    } catch (...) {
        return false;
    }
}

}  // namespace

Loader::Loader(Load load, Build build, QVariant key, QWidget* parent)
    : QWidget(parent), m_load(std::move(load)), m_build(std::move(build)), m_key(std::move(key)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_spinnerDue.setSingleShot(true);
    m_spinnerDue.setInterval(spinnerDelayMs);
    connect(&m_spinnerDue, &QTimer::timeout, this, &Loader::show);
    reload();
}

void Loader::setKey(QVariant key) {
    if (key == m_key)
        return;
    m_key = std::move(key);
    ++m_generation;
    // The page on screen stays while the new key's load runs, for a moment: a fast answer replaces it
    // without the spinner painted in between. Keys changed again meanwhile do not lengthen that moment.
    if (m_view == View::Page && m_child && !m_spinnerDue.isActive())
        m_spinnerDue.start();
    m_data.reset();
    m_error.reset();
    m_loading = true;
    reload();
}

void Loader::update(Load load, Build build, QVariant key) {
    m_load = std::move(load);
    m_build = std::move(build);
    if (key != m_key)
        setKey(std::move(key));
    else
        rebuild();
}

void Loader::rebuild() {
    if (!m_data)
        return;
    m_dataChanged = true;
    show();
}

QCoro::Task<void> Loader::reload() {
    auto alive = guard(this);
    const quint64 generation = m_generation;
    m_loading = !m_data;
    m_error.reset();
    show();

    Load load = m_load;  // the page may hand over another load while this one runs
    std::optional<QJsonObject> result;
    std::exception_ptr failure;
    try {
        if (!load)
            throw std::logic_error("This page has nothing to load.");
        result = co_await load();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive || generation != m_generation)
        co_return;  // the loader, or the key this load was for, has gone

    if (result) {
        m_data = std::move(result);
        m_dataChanged = true;
    } else {
        m_error = Failure{isOffline(failure), failureMessage(failure)};
    }
    m_loading = false;
    show();
    emit settled();
}

namespace {

// A coroutine of its own (not a capturing lambda), so nothing it needs lives in the caller's copy of
// the reload operation.
QCoro::Task<void> reloadIfAlive(QPointer<Loader> loader) {
    if (loader)
        co_await loader->reload();
}

}  // namespace

Loader::Reload Loader::reloader() {
    return [self = QPointer<Loader>(this)] { return reloadIfAlive(self); };
}

void Loader::show() {
    if (!m_data && (m_loading || !m_error)) {
        if (m_spinnerDue.isActive() && m_view == View::Page && m_child)
            return;  // the old key's page stays a moment longer
        if (m_view != View::Spinner || !m_child) {
            auto* box = new QWidget(this);
            auto* layout = new QVBoxLayout(box);
            layout->addStretch(1);
            layout->addWidget(new TavimoLoader(64, box), 0, Qt::AlignCenter);
            layout->addStretch(1);
            place(box, View::Spinner);
        }
        return;
    }
    if (m_data) {
        // A reload that runs or failed keeps the page as it is; only new data makes it again.
        if (m_view == View::Page && m_child && !m_dataChanged)
            return;
        m_dataChanged = false;
        QWidget* page = makePage();  // sets m_view: the builder may fail
        place(page, m_view);
        return;
    }
    place(makeFailure(), View::Failure);
}

QWidget* Loader::makePage() {
    QWidget* page = nullptr;
    try {
        if (m_build)
            page = m_build(this, *m_data, reloader());
        m_view = View::Page;
    } catch (...) {
        // Data the page cannot show (an amount that does not read) must not take the program down.
        delete page;
        page = nullptr;
        m_error = Failure{false, failureMessage(std::current_exception())};
        m_view = View::Failure;
        return makeFailure();
    }
    return page ? page : new QWidget(this);
}

QWidget* Loader::makeFailure() {
    const Failure failure = m_error.value_or(Failure{false, kSomethingWrong});
    auto* again = new QPushButton(tryAgainText);
    again->setObjectName(QStringLiteral("tryAgain"));
    again->setProperty("variant", QStringLiteral("outlined"));
    connect(again, &QPushButton::clicked, this, [this] { reload(); });
    auto* empty = new EmptyState(QStringLiteral("cloud_off"), failure.offline ? offlineTitle : failedTitle,
                                 failure.message, again, std::nullopt, this);
    empty->setObjectName(QStringLiteral("loadFailure"));
    return empty;
}

namespace {

// Where the user was in a page: each scroll area's bars and each list's current row and selection, in the
// order the page made them.
struct ScrollPlace {
    QByteArray kind;
    QString name;
    int x = 0;
    int y = 0;
    int currentRow = -1;
    int currentColumn = 0;
    QList<int> selectedRows;
};

// The page's scroll areas, the page itself first when it is one.
QList<QAbstractScrollArea*> scrollAreasOf(QWidget* page) {
    QList<QAbstractScrollArea*> areas = page->findChildren<QAbstractScrollArea*>();
    if (auto* self = qobject_cast<QAbstractScrollArea*>(page))
        areas.prepend(self);
    return areas;
}

QList<ScrollPlace> placeIn(QWidget* page) {
    QList<ScrollPlace> out;
    for (const QAbstractScrollArea* area : scrollAreasOf(page)) {
        ScrollPlace p;
        p.kind = area->metaObject()->className();
        p.name = area->objectName();
        p.x = area->horizontalScrollBar()->value();
        p.y = area->verticalScrollBar()->value();
        if (const auto* view = qobject_cast<const QAbstractItemView*>(area); view && view->model()) {
            p.currentRow = view->currentIndex().row();
            p.currentColumn = std::max(0, view->currentIndex().column());
            if (view->selectionModel())
                for (const QModelIndex& index : view->selectionModel()->selectedRows())
                    p.selectedRows << index.row();
        }
        out << p;
    }
    return out;
}

// A bar is set once the new page's content has its size; a range that grows a moment later (a list laid
// out from the event loop) still gets the old value, until the user moves the bar.
void setWhenReady(QScrollBar* bar, int value) {
    if (value <= bar->minimum())
        return;
    bar->setValue(value);
    if (bar->value() == value)
        return;
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto moved = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(bar, &QScrollBar::rangeChanged, bar, [bar, value, connection, moved](int, int max) {
        bar->setValue(std::min(value, max));
        if (max >= value) {
            QObject::disconnect(*connection);
            QObject::disconnect(*moved);
        }
    });
    *moved = QObject::connect(bar, &QScrollBar::sliderPressed, bar, [connection, moved] {
        QObject::disconnect(*connection);
        QObject::disconnect(*moved);
    });
}

void restorePlace(QWidget* page, const QList<ScrollPlace>& places) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QAbstractScrollArea*> areas = scrollAreasOf(page);
    for (qsizetype i = 0; i < std::min(areas.size(), places.size()); ++i) {
        QAbstractScrollArea* area = areas[i];
        const ScrollPlace& p = places[i];
        if (p.kind != area->metaObject()->className() || p.name != area->objectName())
            break;  // another page: nothing after this matches either
        if (auto* view = qobject_cast<QAbstractItemView*>(area); view && view->model()) {
            QAbstractItemModel* model = view->model();
            if (view->selectionModel())
                for (int row : p.selectedRows)
                    if (row < model->rowCount(view->rootIndex()))
                        view->selectionModel()->select(model->index(row, 0, view->rootIndex()),
                                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
            if (p.currentRow >= 0 && p.currentRow < model->rowCount(view->rootIndex()) && view->selectionModel())
                view->selectionModel()->setCurrentIndex(model->index(p.currentRow, p.currentColumn, view->rootIndex()),
                                                        QItemSelectionModel::NoUpdate);
            view->doItemsLayout();
        }
        setWhenReady(area->horizontalScrollBar(), p.x);
        setWhenReady(area->verticalScrollBar(), p.y);
    }
}

}  // namespace

void Loader::place(QWidget* child, View view) {
    m_spinnerDue.stop();
    // A page made again from new data of the same key keeps the user's place in it (a new key's starts at
    // its top, also where the old key's page stayed on screen until it came).
    if (m_child && m_child != child && m_view == View::Page && view == View::Page &&
        m_childGeneration == m_generation) {
        QList<ScrollPlace> places = placeIn(m_child);
        if (!places.isEmpty())
            QMetaObject::invokeMethod(child, [page = QPointer<QWidget>(child), places = std::move(places)] {
                if (page)
                    restorePlace(page, places);
            }, Qt::QueuedConnection);
    }
    // The old view leaves the layout before the new one shows, so the two never share the space.
    if (QWidget* old = m_child; old && old != child) {
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (child->parentWidget() != this)
        child->setParent(this);
    // A builder may hand back the view it made before, which takes the new data in place (and so keeps its
    // scroll position): it stays where it is.
    if (layout()->indexOf(child) < 0)
        layout()->addWidget(child);
    child->show();
    m_child = child;
    m_childGeneration = m_generation;
    m_view = view;
    // The first page shown in the process ends the start: what building it and the window took is freed.
    if (view == View::Page)
        trimHeapAfterStart();
    emit viewChanged(view);
}

}  // namespace tavimo
