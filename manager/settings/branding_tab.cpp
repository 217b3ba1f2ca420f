/*
 * Keeps one optional colour text in memory and draws the swatch marks, avatar and preview from it.
 * Swatch clicks, a complete typed colour and the picker all end in choose(), which changes only
 * the page; the server hears of it when saveColour() sends the patch. The logo works the other
 * way: picking or removing one calls the server at once, and the reload that follows redraws the
 * logo row through the callback given to the scope. The tab can be closed during any wait, so each
 * coroutine takes a guard first and tests it before touching the widget again.
 */
#include "manager/settings/branding_tab.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/settings/brand_swatch.h"
#include "widgets/flow_layout.h"
#include "manager/settings/settings_layout.h"
#include "manager/widgets/form_field.h"
#include "platform/guard.h"
#include "platform/plugins.h"
#include "theme/theme_scope.h"
#include "widgets/brand.h"
#include "widgets/color_picker.h"
#include "widgets/icons.h"
#include "widgets/logo_crop.h"
#include "widgets/notes.h"
#include "widgets/salon_avatar.h"
#include "widgets/section.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavimo {
namespace {

// Stands in where a colour must be drawn and none is usable, and serves as the field's hint. It is
// not copied into m_colour on its own, so a salon without a colour stays without one.
const QString kDefaultBrand = QStringLiteral("#E8205E");
const QString kTooLarge = QStringLiteral("Choose a picture under 12 MB.");
const QString kUnreadable = QStringLiteral("That picture could not be opened. Try a PNG or JPG.");
const QString kLogoUpdated =
    QStringLiteral("Logo updated. It appears in the app, on your web page, receipts and QR posters.");
const QString kColourSaved = QStringLiteral("Brand colour saved");
const QString kLogoPath = QStringLiteral("/branding/logo");


// A missing key, null or a number gives an empty string; nothing is converted to text.
QString text(const QJsonObject& record, const char* key) {
    const QJsonValue v = record.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

// Keeps "no colour" apart from "some text". A string that is not a colour is kept too; shownHex()
// filters it when something has to be drawn.
std::optional<QString> recordColour(const QJsonObject& salon) {
    const QJsonValue v = salon.value(QLatin1String("brandColor"));
    if (v.isString())
        return v.toString();
    return std::nullopt;
}

// TooLarge and Unreadable stay apart because pickLogo() answers each with its own message.
enum class PictureRead { Read, TooLarge, Unreadable };

// Only a regular file is read, and never more than the limit and one byte (a file that grew meanwhile is
// still found too large), so a device or an endless file cannot hang the program or fill its memory.
PictureRead readPicture(const QString& path, qint64 limit, QByteArray& bytes) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return PictureRead::Unreadable;
    // Refuses a big file before any of it is read; the test after the read covers a size that
    // changed in between.
    if (info.size() > limit)
        return PictureRead::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return PictureRead::Unreadable;
    // With the limit of 12,582,912 bytes this asks for 12,582,913. A file of exactly the limit
    // comes back one byte short of that and passes, while a longer one fills the request and is
    // refused. Whether the bytes are a picture is left to the cropper.
    bytes = file.read(limit + 1);
    return bytes.size() > limit ? PictureRead::TooLarge : PictureRead::Read;
}

QLabel* muted(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setProperty("tone", QStringLiteral("muted"));
    return label;
}

}  // namespace

// The spelling matters: a swatch is marked by comparing text, so "#e8205e" typed in small letters
// marks none of them although "#E8205E" is in the list.
const QStringList& BrandingTab::presets() {
    static const QStringList list = {
        QStringLiteral("#E8205E"), QStringLiteral("#FF5A4E"), QStringLiteral("#FF8A1F"), QStringLiteral("#C2185B"),
        QStringLiteral("#8E24AA"), QStringLiteral("#5E35B1"), QStringLiteral("#3949AB"), QStringLiteral("#1E88E5"),
        QStringLiteral("#00897B"), QStringLiteral("#2E7D32"), QStringLiteral("#6D4C41"), QStringLiteral("#212121"),
    };
    return list;
}

BrandingTab::BrandingTab(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("brandingTab"));
    setAccessibleName(QStringLiteral("Branding"));
    // A reload of the salon (after any save) shows its new logo; what the user chose stays as chosen.
    m_state = &ManagerScope::of(this, [this] {
        m_can = m_state->can(QStringLiteral("business.manage"));
        rebuildLogo();
        rebuildPreview();
    });
    // Read before any control is made, because the controls below take their enabled state from
    // it.
    m_can = m_state->can(QStringLiteral("business.manage"));
    m_colour = recordColour(m_state->salon());
    const ThemeData& theme = ThemeScope::of(this);

    QVBoxLayout* column = scrollingColumn(this, false);  // its rows wrap to the tab

    auto* logo = new QWidget;
    m_logoRow = new QHBoxLayout(logo);
    m_logoRow->setContentsMargins(0, 0, 0, 8);  // room for the avatar's shadow
    m_logoRow->setSpacing(24);
    auto* logoText = new QVBoxLayout;
    logoText->setSpacing(12);
    logoText->addWidget(muted(QStringLiteral("A square logo works best (it is shown round). PNG, JPG or WebP, at "
                                             "least 256 × 256 pixels."),
                              logo));
    // Left empty here; rebuildLogo() fills this row and puts the avatar in front of the text
    // column.
    m_logoButtons = new QHBoxLayout;
    m_logoButtons->setSpacing(8);
    logoText->addLayout(m_logoButtons);
    m_logoRow->addLayout(logoText, 1);
    column->addWidget(new Section(QStringLiteral("Logo"), logo));

    column->addSpacing(16);
    auto* colourBox = new QWidget;
    auto* colourColumn = new QVBoxLayout(colourBox);
    colourColumn->setContentsMargins(0, 0, 0, 0);
    colourColumn->setSpacing(12);
    colourColumn->addWidget(muted(QStringLiteral("Used for your buttons and highlights on your salon's screens in the "
                                                 "Tavimo app and on your web page."),
                                  colourBox));
    auto* swatches = new QWidget(colourBox);
    auto* swatchRow = new FlowLayout(swatches, 8);  // twelve colours wrap onto a second row in a narrow tab
    swatchRow->setContentsMargins(0, 0, 0, 0);
    for (const QString& preset : presets()) {
        auto* swatch = new BrandSwatch(preset, swatches);
        swatch->setEnabled(m_can);
        // m_hex is created further down, which is fine because the lambda reads it at click time.
        // The preset is captured by value, as the loop variable is long gone by then.
        connect(swatch, &QAbstractButton::clicked, this, [this, preset] {
            m_hex->setText(preset);
            choose(preset);
        });
        m_swatches << swatch;
        swatchRow->addWidget(swatch);
    }
    colourColumn->addWidget(swatches);
    auto* hexRow = new QHBoxLayout;
    hexRow->setSpacing(12);
    m_hex = new FormField(QStringLiteral("Or a hex colour"), colourBox);
    m_hex->setFixedWidth(220);
    m_hex->input()->setPlaceholderText(kDefaultBrand);
    // Shows the stored text as it is, even when it is not a valid colour, so the user sees what
    // the record holds.
    m_hex->setText(m_colour.value_or(QString()));
    m_hex->input()->setEnabled(m_can);
    // textEdited comes from the user's typing and not from QLineEdit::setText(), so a swatch or
    // the picker can fill the field without running this handler; that is why they call choose()
    // themselves.
    connect(m_hex->input(), &QLineEdit::textEdited, this, [this](const QString& typed) {
        // A complete colour becomes the choice as typed; anything else leaves the last one in force.
        const QString trimmed = typed.trimmed();
        if (SalonAvatar::parseColor(trimmed))
            choose(trimmed);
    });
    hexRow->addWidget(m_hex, 0, Qt::AlignBottom);
    m_picker = new QPushButton(QStringLiteral("Colour picker"), colourBox);
    m_picker->setProperty("variant", QStringLiteral("outlined"));
    m_picker->setIcon(Icons::icon(QStringLiteral("palette"), theme.colors.primary, 20));
    m_picker->setEnabled(m_can);
    connect(m_picker, &QPushButton::clicked, this, [this] { pickColour(); });
    hexRow->addWidget(m_picker, 0, Qt::AlignBottom);
    hexRow->addStretch();
    colourColumn->addLayout(hexRow);
    column->addWidget(new Section(QStringLiteral("Brand colour"), colourBox));

    column->addSpacing(16);
    m_previewBox = new QWidget;
    auto* previewLayout = new QVBoxLayout(m_previewBox);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new Section(QStringLiteral("Preview"), m_previewBox));

    if (m_can) {
        column->addSpacing(16);
        m_save = new GradientButton(QStringLiteral("Save colour"));
        m_save->setAccessibleName(QStringLiteral("Save colour"));
        // The test for a running save sits here in the click handler; saveColour() does not repeat
        // it, so other callers should look at saving() first.
        connect(m_save, &QAbstractButton::clicked, this, [this] {
            if (!m_saving)
                saveColour();
        });
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        actions->addWidget(m_save);
        column->addLayout(actions);
    }
    column->addStretch();
    // Has to come after the swatches, logo row and preview box exist, since it draws into all
    // three. The argument is a copy, so assigning m_colour from itself does no harm.
    choose(m_colour);
    rebuildLogo();
}

// Gives the preview and the picker a colour they can draw, whether the choice is absent or does
// not parse. A save sends m_colour and not this fallback.
QString BrandingTab::shownHex() const {
    if (m_colour && SalonAvatar::parseColor(*m_colour))
        return *m_colour;
    return kDefaultBrand;
}

// m_colour is set first because both rebuilds read it. With no colour every swatch is unmarked.
void BrandingTab::choose(std::optional<QString> colour) {
    m_colour = std::move(colour);
    for (BrandSwatch* swatch : std::as_const(m_swatches))
        swatch->setMarked(m_colour && swatch->hex() == *m_colour);
    rebuildLogo();
    rebuildPreview();
}

// Makes the avatar and buttons anew from the salon record, m_uploading and m_can, so call it after
// changing one of these.
void BrandingTab::rebuildLogo() {
    const QJsonObject salon = m_state->salon();
    const QString logoUrl = text(salon, "logoUrl");
    // Deleting a widget also takes it out of its layout, so the new avatar at index 0 replaces the
    // old one instead of standing beside it.
    if (m_avatar)
        delete m_avatar;
    m_avatar = new SalonAvatar(text(salon, "name"), logoUrl, m_colour.value_or(QString()), 96, true);
    m_avatar->setObjectName(QStringLiteral("logoAvatar"));
    m_logoRow->insertWidget(0, m_avatar, 0, Qt::AlignTop);

    // takeAt() hands over the item but not its widget, so both are disposed of; the stretch at the
    // end has no widget. deleteLater() keeps a button alive until control is back in the event
    // loop, in case its own click led here.
    while (QLayoutItem* item = m_logoButtons->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    auto* parent = m_logoRow->parentWidget();
    m_upload = new QPushButton(logoUrl.isEmpty() ? QStringLiteral("Upload logo") : QStringLiteral("Change logo"), parent);
    m_upload->setAccessibleName(m_upload->text());
    m_upload->setEnabled(m_can && !m_uploading);
    if (!m_uploading)
        m_upload->setIcon(Icons::icon(QStringLiteral("cloud_upload"), ThemeScope::of(this).colors.onPrimary, 20));
    connect(m_upload, &QPushButton::clicked, this, [this] { pickLogo(); });
    m_logoButtons->addWidget(m_upload);
    if (m_uploading) {
        auto* spinner = new TavimoSpinner(18, std::nullopt, parent);
        spinner->setObjectName(QStringLiteral("uploadSpinner"));
        m_logoButtons->addWidget(spinner);
    }
    // The old button still exists until its deferred deletion runs, so the QPointer has not
    // cleared itself yet. Without this line removeButton() could return a button that is on its
    // way out.
    m_remove = nullptr;
    if (!logoUrl.isEmpty()) {
        m_remove = new QPushButton(QStringLiteral("Remove"), parent);
        m_remove->setProperty("variant", QStringLiteral("text"));
        m_remove->setEnabled(m_can);
        connect(m_remove, &QPushButton::clicked, this, [this] { removeLogo(); });
        m_logoButtons->addWidget(m_remove);
    }
    m_logoButtons->addStretch();
}

void BrandingTab::rebuildPreview() {
    if (!m_previewBox)
        return;
    if (m_preview)
        delete m_preview;
    const QJsonObject salon = m_state->salon();
    m_preview = new BrandPreview(text(salon, "name"), text(salon, "logoUrl"), shownHex(), m_previewBox);
    m_previewBox->layout()->addWidget(m_preview);
    // A child created under an already visible parent starts hidden, which is the case for every
    // rebuild after the tab is on screen.
    m_preview->show();
}

QCoro::Task<void> BrandingTab::pickColour() {
    auto alive = guard(this);
    const std::optional<QColor> picked =
        co_await showColorPickerDialog(this, SalonAvatar::parseColor(shownHex()).value_or(QColor()));
    // Cancelling gives no colour and leaves both the field and the choice untouched.
    if (!alive || !picked)
        co_return;
    const QString hex = colorToHex(*picked);
    m_hex->setText(hex);
    choose(hex);
}

QCoro::Task<void> BrandingTab::saveColour() {
    auto alive = guard(this);
    // Copied to a local because the tab may be gone after the patch, while the reload must still
    // run for the rest of the program.
    ManagerState* state = m_state;
    m_saving = true;
    if (m_save)
        m_save->setLoading(true);
    QJsonObject body;
    // No colour is sent as an explicit null; the key is not left out.
    body.insert(QLatin1String("brandColor"), m_colour ? QJsonValue(*m_colour) : QJsonValue(QJsonValue::Null));
    try {
        // The reload follows the patch so that it fetches the new colour, and the toast waits
        // until both have succeeded.
        co_await state->api().patch(state->b(), body);
        co_await state->reloadBusiness();
        if (alive)
            showToast(this, kColourSaved);
    } catch (const std::exception& e) {
        if (alive)
            showError(this, e);
    }
    // Reached after success and failure alike, so an error also releases the button for another
    // try.
    if (!alive)
        co_return;
    m_saving = false;
    if (m_save)
        m_save->setLoading(false);
}

QCoro::Task<void> BrandingTab::pickLogo() {
    auto alive = guard(this);
    const std::optional<QString> path = co_await Plugins::fileDialogs().openFile(QList<FileFilter>());
    if (!alive || !path)
        co_return;
    QByteArray bytes;
    const PictureRead read = readPicture(*path, maxLogoBytes, bytes);
    if (read == PictureRead::TooLarge) {
        showToast(this, kTooLarge);
        co_return;
    }
    std::optional<QByteArray> cropped;
    // A file that cannot be read and one that cannot be decoded share one message. The catch block
    // only sets this flag, because the tab may have closed while the cropper was open and the
    // guard is tested after it.
    bool unreadable = read == PictureRead::Unreadable;
    if (!unreadable) {
        try {
            cropped = co_await showLogoCropper(this, bytes);
        } catch (const std::exception&) {
            unreadable = true;  // no picture the cropper can decode
        }
    }
    if (!alive)
        co_return;
    if (unreadable) {
        showToast(this, kUnreadable);
        co_return;
    }
    if (!cropped)
        co_return;  // cancelled
    ManagerState* state = m_state;
    // Set before the rebuild, which then disables the upload button and adds the spinner.
    m_uploading = true;
    rebuildLogo();
    const QString logoPath = state->b() + kLogoPath;
    try {
        // (Bodies are filled by insert: GCC 12 cannot keep a braced list's array in a coroutine frame.)
        QJsonObject body;
        // JSON cannot carry raw bytes, so the picture travels as base64, which turns 3 bytes into
        // 4 characters: 30,000 bytes become 40,000.
        body.insert(QLatin1String("data"), QString::fromLatin1(cropped->toBase64()));
        co_await state->api().post(logoPath, body);
        co_await state->reloadBusiness();
        if (alive)
            showToast(this, kLogoUpdated);
    } catch (const std::exception& e) {
        if (alive)
            showError(this, e);
    }
    if (!alive)
        co_return;
    // A redraw caused by the reload still saw m_uploading as true and kept the spinner. Clearing
    // the flag and rebuilding once more removes it, after a failed upload too.
    m_uploading = false;
    rebuildLogo();
}

// Has no success step of its own: the reloaded record has no logo address, and the redraw it
// triggers drops the Remove button. The path is built before the first wait, while the tab surely
// exists.
QCoro::Task<void> BrandingTab::removeLogo() {
    auto alive = guard(this);
    ManagerState* state = m_state;
    const QString logoPath = state->b() + kLogoPath;
    try {
        co_await state->api().del(logoPath);
        co_await state->reloadBusiness();
    } catch (const std::exception& e) {
        // The logo stays shown; say why it did not go.
        if (alive)
            showError(this, e);
    }
}

}  // namespace tavimo
