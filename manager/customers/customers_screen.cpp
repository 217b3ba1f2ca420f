#include "manager/customers/customers_screen.h"

#include "api/json_fields.h"
#include "manager/app_state.h"
#include "manager/customers/customer_detail_panel.h"
#include "manager/customers/customer_list.h"
#include "manager/customers/new_customer_dialog.h"
#include "manager/manager_scope.h"
#include "manager/widgets/list_table.h"
#include "manager/widgets/next_frame.h"
#include "manager/widgets/page.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/empty_state.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/tavimo_select.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <memory>
#include <utility>

namespace tavimo {

namespace {

const QList<std::pair<QString, QString>>& segments() {
    static const QList<std::pair<QString, QString>> list{
        {QString(), QStringLiteral("Everyone")},
        {QStringLiteral("vip"), QStringLiteral("VIP")},
        {QStringLiteral("outstanding"), QStringLiteral("Owes money")},
        {QStringLiteral("new"), QStringLiteral("New (30 days)")},
        {QStringLiteral("inactive"), QStringLiteral("Inactive (90 days)")},
    };
    return list;
}

QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setProperty("card", true);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    return frame;
}

// The page's loads get what they use as parameters (kept in their frames), never through a lambda's captures.
// The page's first load waits for its first frame (`firstFrame`): the whole book keeps the service busy for
// a while, and that frame (the page's widgets painted for the first time, their fonts and icons made) is
// the one the user waits on.
QCoro::Task<QJsonObject> loadList(QPointer<ManagerState> state, std::shared_ptr<QByteArray> bytes,
                                  Query query, QPointer<QWidget> firstFrame) {
    if (firstFrame) {
        QCoro::Task<void> painted = afterNextFrame(firstFrame);  // named: no temporaries in the co_await
        co_await std::move(painted);
    }
    if (!state)
        co_return QJsonObject();
    // The list is read as bytes and decoded by the list itself on a worker thread.
    const QString path = state->b() + QStringLiteral("/customers");
    *bytes = co_await state->api().getBytes(path, query);
    co_return QJsonObject();
}

QCoro::Task<QJsonObject> loadCustomer(QPointer<ManagerState> state, qint64 id) {
    if (!state)
        co_return QJsonObject();
    const QString path = state->b() + QStringLiteral("/customers/") + QString::number(id);
    co_return co_await state->api().get(path);
}

}  // namespace

int CustomersScreen::detailWidth(int windowWidth) {
    return qBound(320, windowWidth * 26 / 100, 420);
}

Query CustomersScreen::listQuery(const QString& term, const QString& segment) {
    Query query;
    if (!term.isEmpty())
        query.append({QStringLiteral("q"), term});
    if (!segment.isEmpty())
        query.append({QStringLiteral("segment"), segment});
    return query;
}

CustomersScreen::CustomersScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("customersScreen"));
    m_state = &ManagerScope::read(this);
    const ThemeData& theme = ThemeScope::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_page = new PageScaffold(QStringLiteral("Customers"), {}, this);
    outer->addWidget(m_page);

    m_search = new QLineEdit(m_page);
    m_search->setObjectName(QStringLiteral("search"));
    m_search->setAccessibleName(QStringLiteral("Search customers"));
    m_search->setPlaceholderText(QStringLiteral("Search name, phone, email, TAV-\u2026"));
    // The hint says what the box searches, so it is never cut: the box is at least as wide as the hint
    // (beside its icon and padding; more than 240 px) and takes the header's free width up to a little
    // more. Where that does not fit beside the title, the page puts its actions on a line of their own.
    m_search->setMinimumWidth(searchBoxWidth(m_search, 240));
    m_search->setMaximumWidth(searchBoxWidth(m_search, 240) + 80);
    m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_search->addAction(Icons::icon(QStringLiteral("search"), theme.colors.onSurfaceVariant, 18),
                        QLineEdit::LeadingPosition);
    // Typing alone does nothing: a book of many thousands is searched once, on Enter, as typed.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        m_term = m_search->text();
        // Only the list follows a search: the open customer stays as it is, with its loyalty card.
        m_list->setKey(listKey());
    });
    auto* segment = new TavimoSelect<QString>(m_segment, segments(), [this](const QString& v) { setSegment(v); },
                                              QStringLiteral("filter_list"), 220, m_page);
    segment->setObjectName(QStringLiteral("segment"));
    segment->setAccessibleName(QStringLiteral("Segment"));
    m_segmentBox = segment;
    QList<QWidget*> actions{m_search, segment};
    if (m_state->can(QStringLiteral("customers.manage"))) {
        auto* add = new QPushButton(QStringLiteral("New customer"), m_page);
        add->setObjectName(QStringLiteral("newCustomer"));
        add->setIcon(Icons::icon(QStringLiteral("person_add"), theme.colors.onPrimary, 18));
        connect(add, &QPushButton::clicked, this, [this] { newCustomer(); });
        actions.append(add);
    }
    m_page->setHeaderActions(actions);

    auto* body = new QWidget(m_page);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 24);
    row->setSpacing(16);

    QPointer<ManagerState> state = m_state;
    auto bytes = std::make_shared<QByteArray>();
    m_list = new Loader(
        [state, bytes, this] {
            const QPointer<QWidget> firstFrame = std::exchange(m_opening, false) ? this : nullptr;
            return loadList(state, bytes, listQuery(m_term, m_segment), firstFrame);
        },
        [this, bytes](QWidget* host, const QJsonObject&, Loader::Reload reload) -> QWidget* {
            CustomerListEmpty empty;
            if (!m_term.isEmpty() || !m_segment.isEmpty())
                empty.message = QStringLiteral("Try another search or filter.");
            else {
                empty.message = QStringLiteral("Customers appear here after their first booking or bill, or add a walk-in now.");
                if (m_state && m_state->can(QStringLiteral("customers.manage")))
                    empty.onNew = [this] { newCustomer(); };
            }
            QByteArray reply = std::exchange(*bytes, QByteArray());
            return new CustomerList(std::move(reply), m_state ? m_state->currency() : QStringLiteral("INR"),
                                    std::move(empty),
                                    [this](qint64 id) {
                                        m_selected = id;
                                        showDetail();
                                    },
                                    [reload] { reload(); }, host);
        },
        listKey(), body);
    m_list->setObjectName(QStringLiteral("listLoader"));
    row->addWidget(m_list, 1, Qt::AlignTop);
    // The list fills the height: align-top would shrink it to its hint.
    row->setAlignment(m_list, Qt::Alignment());

    m_column = new QWidget(body);
    m_column->setObjectName(QStringLiteral("detailColumn"));
    auto* columnLayout = new QVBoxLayout(m_column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_column);
    m_page->setBody(body);
    showDetail();
}

QString CustomersScreen::listKey() const {
    return m_term + QLatin1Char('-') + m_segment + QLatin1Char('-') + QString::number(m_reload);
}

void CustomersScreen::refresh() {
    m_list->setKey(listKey());
    showDetail();
}

void CustomersScreen::setSegment(const QString& segment) {
    m_segment = segment;
    m_list->setKey(listKey());  // the open customer stays as it is
}

void CustomersScreen::showDetail() {
    auto* layout = static_cast<QVBoxLayout*>(m_column->layout());
    const QString key = QString::number(m_selected.value_or(0)) + QLatin1Char('-') + QString::number(m_reload);
    if (m_selected && m_detail) {
        m_detail->update([state = m_state, id = *m_selected] { return loadCustomer(state, id); },
                         [this](QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
                             return buildDetail(parent, reply, std::move(reload));
                         },
                         key);
        return;
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_detail = nullptr;
    QFrame* frame = card(m_column);
    if (!m_selected) {
        frame->layout()->addWidget(new EmptyState(QStringLiteral("touch_app"), QStringLiteral("Select a customer"), {},
                                                  nullptr, std::nullopt, frame));
    } else {
        m_detail =
            new Loader([state = m_state, id = *m_selected] { return loadCustomer(state, id); },
                       [this](QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
                           return buildDetail(parent, reply, std::move(reload));
                       },
                       key, frame);
        m_detail->setObjectName(QStringLiteral("detailLoader"));
        frame->layout()->addWidget(m_detail);
    }
    layout->addWidget(frame);
}

QWidget* CustomersScreen::buildDetail(QWidget* parent, const QJsonObject& reply, Loader::Reload reload) {
    // The detail is the freshest word on this customer: the list's row owes what the detail says (a sale
    // from the detail raised a bill), without reloading the whole book.
    const QJsonObject customer = reply.value(QLatin1String("customer")).toObject();
    const std::optional<qint64> id = json::id(customer.value(QLatin1String("id")));
    if (auto* list = m_list ? qobject_cast<CustomerList*>(m_list->page()) : nullptr; list && id) {
        const QJsonValue due = customer.value(QLatin1String("balanceDue"));
        list->setOwed(*id, due.isString() ? hundredths(due.toString()) : std::nullopt);
    }
    return new CustomerDetailPanel(reply, std::move(reload), parent);
}

void CustomersScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QWidget* window = this->window();
    m_column->setFixedWidth(detailWidth(window ? window->width() : width()));
}

QCoro::Task<void> CustomersScreen::newCustomer() {
    auto alive = guard(this);
    const std::optional<QJsonObject> added = co_await newCustomerDialog(this);
    if (!alive || !added)
        co_return;
    m_term.clear();
    m_segment.clear();
    m_search->clear();
    static_cast<TavimoSelect<QString>*>(m_segmentBox)->setValue(QString());
    ++m_reload;
    m_selected = json::id(added->value(QLatin1String("id"))).value_or(0);
    refresh();
    showToast(this, added->value(QLatin1String("name")).toString() + QStringLiteral(" added"));
}

}  // namespace tavimo
