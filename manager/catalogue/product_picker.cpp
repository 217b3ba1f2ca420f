#include "manager/catalogue/product_picker.h"

#include "api/api_client.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/catalogue/record_list_model.h"
#include "manager/catalogue/record_stream.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/list_table.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"

#include <QJsonObject>
#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QString priceText(const QJsonObject& product, const QString& currency) {
    try {
        return Money::parse(json::text(product.value(QLatin1String("sellingPrice"))), currency).format();
    } catch (const MoneyFormatError&) {
        return QStringLiteral("\u2014");
    }
}

QString stockLine(const QJsonObject& product) {
    QString line = _qty(product.value(QLatin1String("stock"))) + QLatin1Char(' ') +
                   json::text(product.value(QLatin1String("unit"))) + QStringLiteral(" in stock");
    if (const auto sku = json::optionalText(product.value(QLatin1String("sku"))))
        line += QStringLiteral(" \u00b7 SKU ") + *sku;
    return line;
}

// One product per row: its name in semi-bold over its stock, the price in bold at the right.
class PickerDelegate : public QStyledItemDelegate {
public:
    // Without a currency the rows show no price.
    PickerDelegate(QString currency, QObject* parent) : QStyledItemDelegate(parent), m_currency(std::move(currency)) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        (void)option;
        return {0, 58};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const ThemeData& theme = ThemeScope::of(option.widget);
        const QJsonObject product = index.data(RecordListModel::RecordRole).toJsonObject();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(4, 2, -4, -2);
        if (option.state & (QStyle::State_MouseOver | QStyle::State_HasFocus)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(theme.colors.surfaceContainerHigh);
            painter->drawRoundedRect(row, theme.radii.button, theme.radii.button);
        }
        const QRect inner = row.adjusted(12, 8, -12, -8);
        const QString price = m_currency.isEmpty() ? QString() : priceText(product, m_currency);
        QFont priceFont = ThemeData::font(TextRole::LabelLarge);
        priceFont.setWeight(QFont::Bold);
        const int priceWidth = price.isEmpty() ? -12 : QFontMetrics(priceFont).horizontalAdvance(price) + 4;
        const QRect texts = inner.adjusted(0, 0, -priceWidth - 12, 0);

        QFont nameFont = ThemeData::font(TextRole::BodyLarge);
        nameFont.setWeight(QFont::DemiBold);
        painter->setFont(nameFont);
        painter->setPen(theme.colors.onSurface);
        const QFontMetrics nameMetrics(nameFont);
        painter->drawText(QRect(texts.left(), texts.top(), texts.width(), nameMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(json::text(product.value(QLatin1String("name"))), Qt::ElideRight,
                                                 texts.width()));
        const QFont small = ThemeData::font(TextRole::BodySmall);
        painter->setFont(small);
        painter->setPen(theme.colors.onSurfaceVariant);
        const QFontMetrics smallMetrics(small);
        painter->drawText(QRect(texts.left(), texts.bottom() - smallMetrics.height() + 1, texts.width(),
                                smallMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          smallMetrics.elidedText(stockLine(product), Qt::ElideRight, texts.width()));
        painter->setFont(priceFont);
        painter->setPen(theme.colors.onSurface);
        painter->drawText(inner, Qt::AlignRight | Qt::AlignVCenter, price);
        painter->restore();
    }

private:
    QString m_currency;
};

}  // namespace

ProductPicker::ProductPicker(ManagerState& state, QWidget* parent, Kind kind)
    : QWidget(parent), m_state(&state), m_kind(kind) {
    setObjectName(kind == Kind::Sale ? QStringLiteral("productPicker") : QStringLiteral("productChooser"));
    auto* frame =
        new DialogFrame(kind == Kind::Sale ? QStringLiteral("Add a product") : QStringLiteral("Which product?"), this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(frame);

    m_search = new QLineEdit(frame);
    m_search->setObjectName(QStringLiteral("productSearch"));
    m_search->setAccessibleName(QStringLiteral("Search products"));
    m_search->setPlaceholderText(QStringLiteral("Name, SKU or scan a barcode"));
    m_search->addAction(Icons::icon(QStringLiteral("search"), ThemeScope::of(parent).colors.onSurfaceVariant),
                        QLineEdit::LeadingPosition);
    frame->body()->addWidget(m_search);

    m_area = new QStackedWidget(frame);
    auto* spinnerBox = new QWidget(m_area);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox);
    m_spinner = new TavimoSpinner(18, std::nullopt, spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_area->addWidget(spinnerBox);

    m_model = new RecordListModel(
        [](const QJsonObject& product) { return json::text(product.value(QLatin1String("name"))); }, this);
    m_list = new QListView(m_area);
    m_list->setObjectName(QStringLiteral("productResults"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new PickerDelegate(kind == Kind::Sale ? state.currency() : QString(), m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    makeViewportOpaque(m_list);  // on the dialog's surface
    m_area->addWidget(m_list);

    m_message = new QLabel(m_area);
    m_message->setObjectName(QStringLiteral("pickerMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setProperty("tone", QStringLiteral("muted"));
    m_area->addWidget(m_message);
    // 520 × 420 in all: the results take what the title, the field and the buttons leave.
    m_area->setFixedHeight(236);
    frame->body()->addWidget(m_area, 1);

    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    connect(cancel, &QPushButton::clicked, this, [this] { DialogHost::dismiss(this); });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        DialogHost::finish(this, QVariant(m_model->record(index.row())));
    });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        DialogHost::finish(this, QVariant(m_model->record(index.row())));
    });
    connect(m_search, &QLineEdit::returnPressed, this, [this] { enterPressed(); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text.trimmed();
        search();
    });
    search();
    m_search->setFocus();
}

QString ProductPicker::showing() const {
    if (m_area->currentWidget() == m_list)
        return QStringLiteral("list");
    if (m_area->currentWidget() == m_message)
        return m_message->property("error").toBool() ? QStringLiteral("error") : QStringLiteral("empty");
    return QStringLiteral("spinner");
}

QCoro::Task<void> ProductPicker::search() {
    const quint64 request = ++m_request;
    if (m_stream)
        m_stream->cancel();
    m_answered = false;
    m_enterPending = false;  // Enter meant the text it was pressed on
    QPointer<ManagerState> state = m_state;
    auto alive = guard(this);
    m_area->setCurrentIndex(0);
    Query query{{QStringLiteral("branchId"), QString::number(state->branchId().value_or(0))}};
    if (m_kind == Kind::Sale)
        query.append({QStringLiteral("status"), QStringLiteral("active")});
    if (!m_query.isEmpty())
        query.append({QStringLiteral("q"), m_query});
    QByteArray reply;
    try {
        reply = co_await state->api().getBytes(state->b() + QStringLiteral("/products"), query);
    } catch (...) {
        if (!alive || request != m_request)
            co_return;
        m_answered = true;
        showError(errorText(std::current_exception()));
        emit searched();
        co_return;
    }
    if (!alive || request != m_request)
        co_return;
    // A short search of a big catalogue finds thousands: they are decoded on a worker thread in batches, so
    // typing on never waits for them; a batch of an older search is dropped.
    auto* stream = new RecordStream(std::move(reply), QLatin1String("products"));
    m_stream = stream;
    // A sale lists only what is sold to customers: sorted out on the worker with the decoding.
    if (m_kind == Kind::Sale)
        stream->setFilter([](const QJsonObject& product) {
            return product.value(QLatin1String("retail")) == QJsonValue(true);
        });
    m_model->setRecords({});
    connect(stream, &RecordStream::records, this, [this, request](QList<QJsonObject> batch) {
        if (request != m_request) {
            RecordListModel::release(std::move(batch));  // queued before the stream was stopped
            return;
        }
        m_model->append(std::move(batch));
        if (m_model->rowCount() > 0)
            m_area->setCurrentWidget(m_list);
    });
    connect(stream, &RecordStream::finished, this, [this, request](bool ok, const QString& error) {
        if (request != m_request)
            return;
        if (!ok) {
            m_model->setRecords({});
            showError(error);
        } else if (m_model->rowCount() == 0) {
            m_message->setProperty("error", false);
            m_message->setProperty("tone", QStringLiteral("muted"));
            ThemeScope::repolish(m_message);
            m_message->setText(m_kind == Kind::Sale ? noneFound : noStockProducts);
            m_area->setCurrentWidget(m_message);
        }
        m_answered = true;
        if (std::exchange(m_enterPending, false))
            pickSingle();
        emit searched();
    });
    stream->start();
}

void ProductPicker::enterPressed() {
    if (!m_answered) {
        m_enterPending = true;
        return;
    }
    pickSingle();
}

// Several matches wait for the user's choice (the arrows go down into the list); none leaves the text to fix.
void ProductPicker::pickSingle() {
    if (m_model->rowCount() == 1)
        DialogHost::finish(this, QVariant(m_model->record(0)));
}

// A failed search says why where the results would be; the next keystroke searches again.
void ProductPicker::showError(const QString& text) {
    m_message->setProperty("error", true);
    m_message->setProperty("tone", QStringLiteral("error"));
    ThemeScope::repolish(m_message);
    m_message->setText(text);
    m_area->setCurrentWidget(m_message);
}

namespace {

QCoro::Task<std::optional<QJsonObject>> pick(QWidget* context, ManagerState& state, ProductPicker::Kind kind) {
    if (!context)
        co_return std::nullopt;
    auto* picker = new ProductPicker(state, context, kind);
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = true;
    options.width = 520;
    options.title = kind == ProductPicker::Kind::Sale ? QStringLiteral("Add a product") : QStringLiteral("Which product?");
    const std::optional<QVariant> answer = co_await showDialog<QVariant>(context, picker, options);
    if (!answer || !answer->canConvert<QJsonObject>())
        co_return std::nullopt;
    co_return answer->toJsonObject();
}

}  // namespace

QCoro::Task<std::optional<QJsonObject>> pickProduct(QWidget* context, ManagerState& state) {
    return pick(context, state, ProductPicker::Kind::Sale);
}

QCoro::Task<std::optional<QJsonObject>> pickStockProduct(QWidget* context, ManagerState& state) {
    return pick(context, state, ProductPicker::Kind::Stock);
}

}  // namespace tavimo
