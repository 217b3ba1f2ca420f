#include "manager/catalogue/product_dialogs.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/request_key.h"
#include "api/list_decode.h"
#include "manager/app_state.h"
#include "manager/catalogue/catalogue_text.h"
#include "api/json_fields.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_errors.h"
#include "manager/widgets/form_field.h"
#include "manager/widgets/loader.h"
#include "money/money.h"
#include "platform/guard.h"
#include "theme/tavimo_theme.h"
#include "widgets/dialog_host.h"
#include "widgets/notes.h"
#include "widgets/segmented_choice.h"

#include <QJsonObject>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavimo {

namespace {

QWidget* row(QWidget* parent, const QList<QPair<QWidget*, int>>& views) {
    auto* box = new QWidget(parent);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (const auto& [view, stretch] : views) {
        view->setParent(box);
        layout->addWidget(view, stretch);
    }
    return box;
}

QString branchName(const ManagerState& state) {
    const auto branch = state.branch();
    return branch ? json::text(branch->value(QLatin1String("name"))) : QStringLiteral("this branch");
}

// What a refused save says: the service's field texts under `inputs`, the rest (or the message) as a note.
void showRefusal(QWidget* view, const FieldInputs& inputs, std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException& error) {
        showError(view, placeFieldErrors(inputs, error));
    } catch (...) {
        showError(view, failure);
    }
}

// Runs `save` once per press: the button stays disabled until the answer came. A failure is shown (field
// texts under `inputs`, the rest with showError) and the dialog stays with its inputs; success closes it
// with true.
QCoro::Task<void> runSave(QWidget* view, QPushButton* ok, std::function<QCoro::Task<void>()> run, FieldInputs fields) {
    auto alive = guard(view);
    ok->setEnabled(false);
    showFieldErrors(fields, {});
    std::exception_ptr failure;
    try {
        co_await run();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive)
        co_return;
    ok->setEnabled(true);
    if (failure) {
        showRefusal(view, fields, failure);
    } else {
        clearErrorNotes(view);  // the failure said before no longer holds
        DialogHost::finish(view, true);
    }
}

void saveOnPress(QWidget* dialog, QPushButton* button, std::function<QCoro::Task<void>()> save,
                 FieldInputs inputs = {}) {
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog, button, save, inputs] { runSave(dialog, button, save, inputs); });
}

// The save steps are named coroutines: what each uses comes as a parameter, kept in its frame while it is
// suspended (the lambda handed to saveOnPress only calls them).

QCoro::Task<void> saveAdjustment(QPointer<ManagerState> app, JsonBody body, std::shared_ptr<RequestKey> key) {
    if (!app)
        co_return;
    const QString path = app->br() + QString::fromUtf8("/stock-adjustments");
    co_await postKeyed(app->api(), path, body, key);
}

QCoro::Task<void> saveSupplier(QPointer<ManagerState> app, std::optional<qint64> id, JsonBody body,
                               std::shared_ptr<RequestKey> key) {
    if (!app)
        co_return;
    if (id) {
        const QString path = app->b() + QString::fromUtf8("/suppliers/") + QString::number(*id);
        co_await app->api().patch(path, body);
    } else {
        const QString path = app->b() + QString::fromUtf8("/suppliers");
        co_await postKeyed(app->api(), path, body, key);
    }
}

}  // namespace

// ---- adjustment ----

JsonBody adjustmentBody(const QString& mode, qint64 productId, const QString& quantity, const QString& reason) {
    const QString q = quantity.trimmed();
    const QString r = reason.trimmed();
    JsonBody body;
    body.insert(QStringLiteral("productId"), productId);
    if (mode == QLatin1String("count")) {
        body.insert(QStringLiteral("reason"), r.isEmpty() ? QStringLiteral("Stock count") : r);
        body.insert(QStringLiteral("countedQuantity"), q);
    } else if (mode == QLatin1String("service_use")) {
        body.insert(QStringLiteral("reason"), r.isEmpty() ? QStringLiteral("Used in services") : r);
        body.insert(QStringLiteral("quantity"), q.startsWith(QLatin1Char('-')) ? q : QStringLiteral("-") + q);
        body.insert(QStringLiteral("type"), QStringLiteral("service_use"));
    } else {
        body.insert(QStringLiteral("reason"), r);
        body.insert(QStringLiteral("quantity"), q);
    }
    return body;
}

QCoro::Task<bool> adjustDialog(QWidget* context, ManagerState& state, QJsonObject product) {
    auto* frame = new DialogFrame(json::text(product.value(QLatin1String("name"))), context);
    frame->setObjectName(QStringLiteral("adjustDialog"));
    auto* now = new QLabel(QStringLiteral("Now in stock: ") + _qty(product.value(QLatin1String("stock"))) +
                               QLatin1Char(' ') + json::text(product.value(QLatin1String("unit"))),
                           frame);
    now->setProperty("tone", QStringLiteral("muted"));
    frame->body()->addWidget(now);
    auto* modes = new SegmentedChoice({{QStringLiteral("count"), QStringLiteral("Stock count")},
                                       {QStringLiteral("service_use"), QStringLiteral("Used in services")},
                                       {QStringLiteral("adjustment"), QStringLiteral("Correction")}},
                                      QStringLiteral("count"), frame);
    modes->setObjectName(QStringLiteral("adjustMode"));
    frame->body()->addWidget(modes);
    auto* quantity = new FormField(QStringLiteral("Counted quantity"), frame);
    quantity->setObjectName(QStringLiteral("quantity"));
    frame->body()->addWidget(quantity);
    auto* reason = new FormField(QStringLiteral("Reason (kept in the history)"), frame);
    reason->setObjectName(QStringLiteral("reason"));
    frame->body()->addWidget(reason);
    QObject::connect(modes, &SegmentedChoice::changed, quantity, [quantity](const QString& mode) {
        const QString label = mode == QLatin1String("count")         ? QStringLiteral("Counted quantity")
                              : mode == QLatin1String("service_use") ? QStringLiteral("Quantity used")
                                                                      : QStringLiteral("Change (+5 found, -2 damaged)");
        quantity->labelView()->setText(label);
        quantity->input()->setAccessibleName(label);
    });
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    QPushButton* save = frame->addButton(QStringLiteral("Save"), DialogFrame::Role::Confirm);
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    QPointer<ManagerState> app = &state;
    const qint64 id = json::id(product.value(QLatin1String("id"))).value_or(-1);
    const auto key = std::make_shared<RequestKey>();
    const FieldInputs inputs{{QStringLiteral("countedQuantity"), quantity}, {QStringLiteral("quantity"), quantity},
                             {QStringLiteral("reason"), reason}};
    saveOnPress(
        frame, save,
        [app, modes, quantity, reason, id, key] {
            return saveAdjustment(app, adjustmentBody(modes->value(), id, quantity->text(), reason->text()), key);
        },
        inputs);
    focusWhenOpened(frame, quantity->input());
    DialogOptions options;
    options.width = 420;
    options.title = frame->titleLabel()->text();
    co_return (co_await showDialog<bool>(context, frame, options)).value_or(false);
}

// ---- product form ----

JsonBody productBody(const ProductInputs& in, bool creating, std::optional<qint64> branchId,
                        const QString& currency) {
    const auto amount = [&currency](const QString& text) {
        const std::optional<Money> money = Money::tryParseInput(text, currency);
        return money ? money->toApi() : QStringLiteral("0");
    };
    JsonBody body;
    body.insert(QStringLiteral("name"), in.name.trimmed());
    body.insert(QStringLiteral("sku"), in.sku.trimmed());
    body.insert(QStringLiteral("barcode"), in.barcode.trimmed());
    body.insert(QStringLiteral("unit"), in.unit.trimmed().isEmpty() ? QStringLiteral("pcs") : in.unit.trimmed());
    body.insert(QStringLiteral("sellingPrice"), amount(in.sellingPrice));
    body.insert(QStringLiteral("purchasePrice"), amount(in.purchasePrice));
    body.insert(QStringLiteral("categoryId"), in.categoryId ? QJsonValue(*in.categoryId) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("supplierId"), in.supplierId ? QJsonValue(*in.supplierId) : QJsonValue(QJsonValue::Null));
    body.insert(QStringLiteral("retail"), in.retail);
    if (creating && !in.openingStock.trimmed().isEmpty()) {
        JsonBody opening;
        opening.insert(QStringLiteral("branchId"), branchId.value_or(0));
        opening.insert(QStringLiteral("quantity"), in.openingStock.trimmed());
        body.insert(QStringLiteral("openingStock"), opening);
    }
    return body;
}

namespace {

// What the form chooses from. Only the categories are read from the product list: a big salon's list is
// megabytes, so it comes as bytes and is scanned on a worker thread, its products never parsed.
QCoro::Task<QJsonObject> loadFormLists(QPointer<ManagerState> app) {
    if (!app)
        co_return QJsonObject();
    Query branch;
    branch.append({QStringLiteral("branchId"), QString::number(app->branchId().value_or(0))});
    const QString productsPath = app->b() + QStringLiteral("/products");
    const QString suppliersPath = app->b() + QStringLiteral("/suppliers");
    auto products = app->api().getBytes(productsPath, branch);
    auto people = app->api().get(suppliersPath);
    QByteArray listed = co_await std::move(products);
    const QString key = QStringLiteral("products");
    const QJsonObject rest = co_await listReplyRest(std::move(listed), key);
    const QJsonObject suppliers = co_await std::move(people);
    QJsonObject lists;
    lists.insert(QStringLiteral("categories"), rest.value(QLatin1String("categories")));
    lists.insert(QStringLiteral("suppliers"), suppliers.value(QLatin1String("suppliers")));
    co_return lists;
}

// What Save reads; the views are guarded, since a press may outlive its form.
struct ProductFormInputs {
    QPointer<ManagerState> app;
    bool creating;
    qint64 productId;
    std::shared_ptr<RequestKey> key;
    QPointer<FormField> name, sku, barcode, unit, selling, cost;
    QPointer<FormDropDown> category;
    QPointer<FormField> newCategory;
    QPointer<FormDropDown> supplier;
    QPointer<QCheckBox> retail;
    QPointer<FormField> opening;  // new products only
};

QCoro::Task<void> saveProduct(ProductFormInputs f) {
    // A category made by a Save that then failed stays chosen, and its name leaves the field, so the
    // next Save does not make it a second time.
    const QString fresh = f.newCategory->text().trimmed();
    if (!fresh.isEmpty()) {
        QJsonObject named;
        named.insert(QString::fromUtf8("name"), fresh);
        const QString path = f.app->b() + QString::fromUtf8("/product-categories");
        const QJsonObject made = co_await f.app->api().post(path, named);
        if (!f.category || !f.newCategory || !f.app)
            co_return;
        const qint64 id = json::id(made.value(QLatin1String("category")).toObject().value(QLatin1String("id"))).value_or(-1);
        if (f.category->input()->findData(id) < 0)
            f.category->addItem(id, fresh);
        f.category->setValue(id);
        f.newCategory->setText(QString());
    }
    ProductInputs in;
    in.name = f.name->text();
    in.sku = f.sku->text();
    in.barcode = f.barcode->text();
    in.unit = f.unit->text();
    in.sellingPrice = f.selling->text();
    in.purchasePrice = f.cost->text();
    if (f.category->value().isValid())
        in.categoryId = f.category->value().toLongLong();
    if (f.supplier->value().isValid())
        in.supplierId = f.supplier->value().toLongLong();
    in.retail = f.retail->isChecked();
    in.openingStock = f.opening ? f.opening->text() : QString();
    const JsonBody sent = productBody(in, f.creating, f.app->branchId(), f.app->currency());
    if (f.creating) {
        const QString path = f.app->b() + QString::fromUtf8("/products");
        co_await postKeyed(f.app->api(), path, sent, f.key);
    } else {
        const QString path = f.app->b() + QString::fromUtf8("/products/") + QString::number(f.productId);
        co_await f.app->api().patch(path, sent);
    }
}

// The form's inputs, made once the lists are in; Save sends what they hold.
QWidget* buildProductForm(QWidget* parent, QPointer<ManagerState> app, const QJsonObject& p, const QJsonObject& lists,
                          DialogFrame* frame, QPushButton* save) {
    const bool creating = p.isEmpty();
    const QList<QJsonObject> categories = json::objects(lists.value(QLatin1String("categories")));
    const QList<QJsonObject> suppliers = json::objects(lists.value(QLatin1String("suppliers")));
    auto* form = new QWidget(parent);
    form->setObjectName(QStringLiteral("productForm"));
    auto* body = new QVBoxLayout(form);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(frame->body()->spacing());
    auto* name = new FormField(QStringLiteral("Name (e.g. Argan shampoo 250 ml)"));
    name->setText(json::text(p.value(QLatin1String("name"))));
    body->addWidget(row(form, {{name, 1}}));
    const auto moneyText = [&](const char* key) {
        if (creating)
            return QString();
        try {
            return app->money(json::text(p.value(QLatin1String(key)))).toApi();
        } catch (const MoneyFormatError&) {
            return QString();
        }
    };
    auto* selling = new FormField(QStringLiteral("Selling price (\u20b9)"));
    selling->setText(moneyText("sellingPrice"));
    auto* cost = new FormField(QStringLiteral("Purchase cost (\u20b9)"));
    cost->setText(moneyText("purchasePrice"));
    auto* unit = new FormField(QStringLiteral("Unit"));
    const QString unitText = json::text(p.value(QLatin1String("unit")));
    unit->setText(unitText.isEmpty() ? QStringLiteral("pcs") : unitText);
    body->addWidget(row(form, {{selling, 3}, {cost, 3}, {unit, 1}}));
    auto* sku = new FormField(QStringLiteral("SKU (optional)"));
    sku->setText(json::text(p.value(QLatin1String("sku"))));
    auto* barcode = new FormField(QStringLiteral("Barcode (optional)"));
    barcode->setText(json::text(p.value(QLatin1String("barcode"))));
    body->addWidget(row(form, {{sku, 1}, {barcode, 1}}));
    auto* category = new FormDropDown(QStringLiteral("Category"));
    category->addItem(QVariant(), QStringLiteral("None"));
    for (const QJsonObject& c : categories)
        category->addItem(json::id(c.value(QLatin1String("id"))).value_or(-1), json::text(c.value(QLatin1String("name"))));
    if (const auto id = json::id(p.value(QLatin1String("categoryId"))))
        category->setValue(*id);
    else
        category->input()->setCurrentIndex(0);
    auto* newCategory = new FormField(QStringLiteral("or a new category"));
    body->addWidget(row(form, {{category, 1}, {newCategory, 1}}));
    auto* supplier = new FormDropDown(QStringLiteral("Usual supplier"), form);
    supplier->addItem(QVariant(), QStringLiteral("None"));
    for (const QJsonObject& s : suppliers)
        supplier->addItem(json::id(s.value(QLatin1String("id"))).value_or(-1), json::text(s.value(QLatin1String("name"))));
    if (const auto id = json::id(p.value(QLatin1String("supplierId"))))
        supplier->setValue(*id);
    else
        supplier->input()->setCurrentIndex(0);
    body->addWidget(supplier);
    auto* retail = new QCheckBox(QStringLiteral("Sold to customers"), form);
    retail->setProperty("switch", true);
    retail->setAccessibleName(retail->text());
    retail->setChecked(p.value(QLatin1String("retail")) != QJsonValue(false));
    body->addWidget(retail);
    auto* retailNote = new QLabel(QStringLiteral("Turn off for products only used in services (they still have stock)."), form);
    retailNote->setWordWrap(true);
    retailNote->setProperty("tone", QStringLiteral("muted"));
    retailNote->setFont(ThemeData::font(TextRole::BodySmall));
    body->addWidget(retailNote);
    FormField* opening = nullptr;
    if (creating) {
        opening = new FormField(QStringLiteral("Opening stock at ") + branchName(*app) + QStringLiteral(" (optional)"), form);
        body->addWidget(opening);
    }
    const qint64 productId = json::id(p.value(QLatin1String("id"))).value_or(-1);
    const auto key = std::make_shared<RequestKey>();
    const FieldInputs inputs{{QStringLiteral("name"), name},
                             {QStringLiteral("sellingPrice"), selling},
                             {QStringLiteral("purchasePrice"), cost},
                             {QStringLiteral("unit"), unit},
                             {QStringLiteral("sku"), sku},
                             {QStringLiteral("barcode"), barcode},
                             {QStringLiteral("categoryId"), category},
                             {QStringLiteral("supplierId"), supplier},
                             {QStringLiteral("openingStock.quantity"), opening}};
    // A form made again (after "Try again") takes over the button from the one before.
    QObject::disconnect(save, &QPushButton::clicked, frame, nullptr);
    ProductFormInputs form_{app, creating, productId, key, name, sku, barcode, unit, selling, cost,
                            category, newCategory, supplier, retail, opening};
    saveOnPress(frame, save, [form_] { return saveProduct(form_); }, inputs);
    save->setEnabled(true);
    if (creating)
        QMetaObject::invokeMethod(name->input(), qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
    return form;
}

}  // namespace

QCoro::Task<bool> productDialog(QWidget* context, ManagerState& state, std::optional<QJsonObject> product) {
    QPointer<ManagerState> app = &state;
    const bool creating = !product;
    const QJsonObject p = product.value_or(QJsonObject());
    auto* frame = new DialogFrame(creating ? QStringLiteral("New product")
                                           : QStringLiteral("Edit ") + json::text(p.value(QLatin1String("name"))),
                                  context);
    frame->setObjectName(QStringLiteral("productDialog"));
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    QPushButton* save = frame->addButton(QStringLiteral("Save"), DialogFrame::Role::Confirm);
    save->setEnabled(false);  // until the form is there
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    // The dialog opens at once and shows the loader while the lists come and are read; a list that does not
    // come shows why, with "Try again", in the dialog.
    auto* loader = new Loader([app] { return loadFormLists(app); },
                              [app, p, frame, save](QWidget* parent, const QJsonObject& lists, Loader::Reload) {
                                  return buildProductForm(parent, app, p, lists, frame, save);
                              },
                              {}, frame);
    loader->setObjectName(QStringLiteral("productFormLoader"));
    loader->setMinimumHeight(240);
    frame->body()->addWidget(loader);
    DialogOptions options;
    options.width = 520;
    options.title = frame->titleLabel()->text();
    co_return (co_await showDialog<bool>(context, frame, options)).value_or(false);
}

// ---- supplier ----

JsonBody supplierBody(const QString& name, const QString& contact, const QString& phone, const QString& email,
                         const QString& taxId, const QString& address) {
    JsonBody body;
    body.insert(QStringLiteral("name"), name.trimmed());
    body.insert(QStringLiteral("contactName"), contact.trimmed());
    body.insert(QStringLiteral("phone"), phone.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(phone.trimmed()));
    body.insert(QStringLiteral("email"), email.trimmed());
    body.insert(QStringLiteral("taxId"), taxId.trimmed());
    body.insert(QStringLiteral("address"), address.trimmed());
    return body;
}

QCoro::Task<bool> supplierDialog(QWidget* context, ManagerState& state, std::optional<QJsonObject> supplier) {
    const QJsonObject s = supplier.value_or(QJsonObject());
    auto* frame = new DialogFrame(supplier ? QStringLiteral("Edit ") + json::text(s.value(QLatin1String("name")))
                                           : QStringLiteral("New supplier"),
                                  context);
    frame->setObjectName(QStringLiteral("supplierDialog"));
    const auto field = [&s](const QString& label, const char* key) {
        auto* f = new FormField(label);
        f->setText(json::text(s.value(QLatin1String(key))));
        return f;
    };
    FormField* name = field(QStringLiteral("Name"), "name");
    FormField* contact = field(QStringLiteral("Contact person"), "contactName");
    FormField* phone = field(QStringLiteral("Phone"), "phone");
    FormField* email = field(QStringLiteral("Email"), "email");
    FormField* taxId = field(QStringLiteral("GSTIN"), "taxId");
    FormField* address = field(QStringLiteral("Address"), "address");
    frame->body()->addWidget(row(frame, {{name, 1}}));
    frame->body()->addWidget(row(frame, {{contact, 1}, {phone, 1}}));
    frame->body()->addWidget(row(frame, {{email, 1}, {taxId, 1}}));
    frame->body()->addWidget(row(frame, {{address, 1}}));
    QPushButton* cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    QPushButton* save = frame->addButton(QStringLiteral("Save"), DialogFrame::Role::Confirm);
    QObject::connect(cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    QPointer<ManagerState> app = &state;
    const std::optional<qint64> id = supplier ? std::optional<qint64>(json::id(s.value(QLatin1String("id"))).value_or(-1)) : std::nullopt;
    const auto key = std::make_shared<RequestKey>();
    const FieldInputs inputs{{QStringLiteral("name"), name},       {QStringLiteral("contactName"), contact},
                             {QStringLiteral("phone"), phone},     {QStringLiteral("email"), email},
                             {QStringLiteral("taxId"), taxId},     {QStringLiteral("address"), address}};
    saveOnPress(
        frame, save,
        [app, id, key, name, contact, phone, email, taxId, address] {
            return saveSupplier(app, id,
                                supplierBody(name->text(), contact->text(), phone->text(), email->text(),
                                             taxId->text(), address->text()),
                                key);
        },
        inputs);
    name->input()->setFocus();
    DialogOptions options;
    options.width = 460;
    options.title = frame->titleLabel()->text();
    co_return (co_await showDialog<bool>(context, frame, options)).value_or(false);
}

}  // namespace tavimo
