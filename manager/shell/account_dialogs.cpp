/*
 * Runs the profile dialog and the password dialog as coroutines. Each builds a frame, gathers its
 * widgets in a form struct shared with the button handlers, and waits until the dialog is closed.
 * Saving is a second coroutine that checks the input, marks the form busy, calls the service and
 * then either closes the dialog or shows the errors in it. Windows and state can disappear during
 * any wait, so they are held through QPointers and tested again afterwards. The profile dialog can
 * close with an answer that opens the password dialog next.
 */
#include "manager/shell/account_dialogs.h"

#include "api/api_client.h"
#include "api/api_exception.h"
#include "api/json_fields.h"
#include "api/session.h"
#include "format/format.h"
#include "manager/app_state.h"
#include "manager/manager_scope.h"
#include "manager/widgets/form_dialogs.h"
#include "manager/widgets/form_field.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/notes.h"
#include "widgets/salon_avatar.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <stdexcept>

namespace tavimo {

// "branches.manage" becomes "Branches · manage". Underscores turn into spaces and only the first
// character is raised, so the rest keeps the case of the key.
QString permissionLabel(const QString& permission) {
    QString text = permission;
    text.replace(QLatin1Char('.'), QStringLiteral(" \u00B7 "));
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

namespace {

// The answer that sends showProfileDialog on to the password dialog. A successful save closes the
// dialog with "saved" instead, which leads nowhere further.
const QString kAnswerPassword = QStringLiteral("password");

// Gives null for a missing context or one outside a manager scope, where read throws a
// logic_error. Both dialogs then return without showing anything.
ManagerState* stateOf(QWidget* context) {
    if (!context)
        return nullptr;
    try {
        return &ManagerScope::read(context);
    } catch (const std::logic_error&) {
        return nullptr;
    }
}

// Fetches the user record again and keeps it in the session; a failure leaves the record as it was.
QCoro::Task<void> refreshUser(QPointer<ManagerState> state) {
    if (!state)
        co_return;
    // Errors are swallowed on purpose: the profile dialog can still open with the record at hand,
    // and a password that has been saved must not be reported as failed because the reload did not
    // work.
    try {
        co_await state->reloadUser();
    } catch (...) {
    }
}

// A small pill: the text in `colour` on the same colour faint, fully rounded.
class Pill : public QWidget {
public:
    Pill(const QString& text, QColor colour, QColor fill, QFont font, QWidget* parent)
        : QWidget(parent), m_text(text), m_colour(std::move(colour)), m_fill(std::move(fill)) {
        // The font is set on the widget itself because sizeHint and the painter both take it from
        // there.
        setFont(font);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return m_text; }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // The extra 16 and 6 are the padding: 8 at each end and 3 above and below.
        return QSize(fm.horizontalAdvance(m_text) + 16, fm.height() + 6);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill);
        // A radius of half the height turns the short sides into half circles.
        const qreal r = height() / 2.0;
        p.drawRoundedRect(QRectF(rect()), r, r);
        p.setPen(m_colour);
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_colour;
    QColor m_fill;
};

// "Verified" in green or "Not verified" in the muted colour.
Pill* verifiedTag(bool verified, QWidget* parent) {
    // The theme is looked up from the parent, which must therefore already sit inside a theme
    // scope.
    const ThemeData& theme = ThemeScope::of(parent);
    const QColor colour = verified ? QColor::fromRgba(tokens::good) : theme.colors.onSurfaceVariant;
    QFont font = ThemeData::font(TextRole::LabelSmall);
    font.setPixelSize(11);
    font.setWeight(QFont::Bold);
    auto* tag = new Pill(verified ? QStringLiteral("Verified") : QStringLiteral("Not verified"), colour,
                         tokens::withOpacity(colour, 0.12), font, parent);
    tag->setObjectName(QStringLiteral("tag"));
    return tag;
}

// Children laid out in rows that wrap, `spacing` apart.
class Flow : public QWidget {
public:
    // The height depends on the width, since a narrower widget needs more rows. The size policy
    // has to say so, or a surrounding layout would not ask heightForWidth.
    Flow(int spacing, QWidget* parent) : QWidget(parent), m_spacing(spacing) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // There is no QLayout here, so the parent layout must be told by hand that the size has
    // changed.
    void add(QWidget* child) {
        child->setParent(this);
        m_children.append(child);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    // Before the first layout the width can be 0, which would put each child in a row of its own;
    // 400 stands in until a real width is known.
    QSize sizeHint() const override { return QSize(width() > 0 ? width() : 400, arrange(width() > 0 ? width() : 400, false)); }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Measures and places with the same loop, so the height promised to the layout matches the
    // rows drawn. With a width of 100, a spacing of 4 and children 60, 30 and 40 wide and 20 high,
    // the second starts at 64 and ends at 94, which fits; the third would end at 138 and moves to
    // y = 24, giving a height of 44.
    int arrange(int width, bool place) const {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget* child : m_children) {
            const QSize size = child->sizeHint();
            // The test for x > 0 keeps a child wider than the whole row at the start of its row
            // instead of leaving an empty row above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + m_spacing;
                rowHeight = 0;
            }
            if (place)
                child->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + m_spacing;
            rowHeight = std::max(rowHeight, size.height());
        }
        return m_children.isEmpty() ? 0 : y + rowHeight;
    }

    int m_spacing;
    QList<QWidget*> m_children;
};

// The header of a section that opens and closes on a click: an icon, the title, a chevron.
class Disclosure : public QAbstractButton {
public:
    Disclosure(const QString& icon, const QString& title, QWidget* parent) : QAbstractButton(parent), m_icon(icon) {
        setText(title);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFont(ThemeData::font(TextRole::TitleSmall));
        setAccessibleName(title);
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        // Adds up the icon, a gap, the title, a gap and the chevron; the height follows the font
        // but is at least 36.
        return QSize(18 + 10 + fm.horizontalAdvance(text()) + 10 + 20, std::max(36, fm.height() + 12));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const ThemeData& theme = ThemeScope::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Keyboard focus gets a slightly stronger tint than hover and wins when both apply.
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(tokens::withOpacity(theme.colors.onSurface, hasFocus() ? 0.08 : 0.05));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const qreal cy = height() / 2.0;
        Icons::paint(p, QRectF(4, cy - 9, 18, 18), m_icon, theme.colors.onSurfaceVariant);
        p.setPen(theme.colors.onSurface);
        p.setFont(font());
        p.drawText(QRect(32, 0, width() - 32 - 28, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        Icons::paint(p, QRectF(width() - 26, cy - 10, 20, 20),
                     isChecked() ? QStringLiteral("keyboard_arrow_up") : QStringLiteral("keyboard_arrow_down"),
                     theme.colors.onSurfaceVariant);
    }
    void enterEvent(QEnterEvent* e) override {
        // paintEvent reads underMouse(), so the header must ask for a repaint when the pointer
        // enters, and likewise when it leaves.
        update();
        QAbstractButton::enterEvent(e);
    }
    void leaveEvent(QEvent* e) override {
        update();
        QAbstractButton::leaveEvent(e);
    }

private:
    QString m_icon;
};

QLabel* heading(const QString& text, QWidget* parent) {
    // The text itself is turned to capitals, so text() on the label gives the capitals too.
    auto* label = new QLabel(text.toUpper(), parent);
    QFont font = ThemeData::font(TextRole::LabelSmall);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    label->setFont(font);
    label->setProperty("tone", QStringLiteral("muted"));
    return label;
}

// A row of facts: an icon, the label in a column of 120, the value, and an optional view at the end.
QWidget* infoRow(const QString& icon, const QString& label, const QString& value, QWidget* trailing, QWidget* parent,
                 const QString& name) {
    // The trailing view may be null. When given, it is made a child of the row, which then owns
    // it, so callers may create it without a parent.
    const ThemeData& theme = ThemeScope::of(parent);
    auto* row = new QWidget(parent);
    row->setObjectName(name);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(10);
    auto* glyph = new QLabel(row);
    // Drawn at the parent's pixel ratio so that the icon stays sharp on a scaled display.
    glyph->setPixmap(Icons::pixmap(icon, theme.colors.onSurfaceVariant, 18, false, parent->devicePixelRatioF()));
    glyph->setFixedSize(18, 18);
    layout->addWidget(glyph);
    auto* caption = new QLabel(label, row);
    caption->setObjectName(QStringLiteral("label"));
    caption->setFont(ThemeData::font(TextRole::BodySmall));
    caption->setProperty("tone", QStringLiteral("muted"));
    caption->setFixedWidth(120);
    layout->addWidget(caption);
    auto* text = new QLabel(value, row);
    text->setObjectName(QStringLiteral("value"));
    text->setFont(ThemeData::font(TextRole::BodyMedium));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text, 1);
    if (trailing) {
        trailing->setParent(row);
        layout->addWidget(trailing, 0, Qt::AlignVCenter);
    }
    // Joins label and value, as in "Phone: Not set", so that a screen reader gets the fact as one
    // phrase.
    row->setAccessibleName(label + QStringLiteral(": ") + value);
    return row;
}

// ---------------------------------------------------------------------------------------------------------

struct ProfileForm {
    // The form is kept alive by the handlers and by a running save, while its widgets belong to
    // the dialog and may go earlier. QPointers turn null when that happens, and each use tests
    // them first.
    QPointer<QWidget> opener;
    QPointer<ManagerState> state;
    QPointer<DialogFrame> frame;
    QPointer<FormField> name;
    QPointer<FormField> username;
    QPointer<QLabel> message;
    QPointer<QPushButton> save;
    QPointer<QPushButton> cancel;
    QPointer<QPushButton> password;
    // Set for the whole of a save, so that a second press or Enter does not send another request.
    bool busy = false;

    void setMessage(const QString& text) {
        if (message) {
            message->setText(text);
            message->setVisible(!text.isEmpty());
        }
    }
    void setBusy(bool on) {
        busy = on;
        if (save) {
            save->setEnabled(!on);
            save->setText(on ? QStringLiteral("Saving\u2026") : QStringLiteral("Save"));
        }
        if (cancel)
            cancel->setEnabled(!on);
        if (password)
            password->setEnabled(!on);
        // While a save runs, Escape and a click outside must not close the dialog. The options are
        // passed as a whole, so width and title are repeated here and have to match those in
        // showProfileDialog.
        if (frame)
            DialogHost::setOptions(frame, {.escapeCloses = !on, .scrimCloses = !on, .width = 520,
                                           .title = QStringLiteral("Profile")});
    }
};

// Takes the form by value: the copy in the coroutine keeps it alive across the waits even if the
// dialog and its handlers are destroyed meanwhile.
QCoro::Task<void> saveProfile(std::shared_ptr<ProfileForm> f) {
    if (f->busy || !f->frame || !f->name || !f->username || !f->state)
        co_return;
    const QString name = f->name->text().trimmed();
    const QString username = f->username->text().trimmed();
    // Only an empty name is caught here; spaces alone count as empty after trimming. The form of
    // the username is left to the service, whose refusal comes back as a field error.
    if (name.isEmpty()) {
        f->name->setError(QStringLiteral("Enter your name."));
        co_return;
    }
    f->setBusy(true);
    f->setMessage({});
    f->name->setError({});
    f->username->setError({});
    try {
        QJsonObject body{{QStringLiteral("name"), name}};
        // An empty username is left out of the request rather than sent as an empty text.
        if (!username.isEmpty())
            body.insert(QStringLiteral("username"), username);
        co_await f->state->api().patch(QStringLiteral("/me"), body);
        // The state may have gone while the request was under way, so it is tested again before
        // use.
        if (!f->state)
            co_return;
        // Calls reloadUser directly, not refreshUser, so that a failure reaches the handlers
        // below. The dialog closes only after the session has the new record.
        co_await f->state->reloadUser();
        if (f->frame)
            DialogHost::finish(f->frame, QStringLiteral("saved"));
        // Shown on the opener, since the dialog has just been closed. The form stays busy on this
        // path, so nothing can be sent again while the dialog goes away.
        if (f->opener)
            showToast(f->opener, QStringLiteral("Profile saved"));
        co_return;
    } catch (const ApiException& e) {
        if (f->frame) {
            // A field the service did not complain about gives an empty text, which clears its
            // error. The general message is used only when no field was named, so one refusal is
            // not shown twice.
            if (f->name)
                f->name->setError(e.fields().value(QStringLiteral("name")));
            if (f->username)
                f->username->setError(e.fields().value(QStringLiteral("username")));
            f->setMessage(e.fields().isEmpty() ? e.message() : QString());
        }
    } catch (...) {
        // Not a refusal of the service (the stored session could not be written): the save is not
        // known to have gone through, so say so rather than leave the press without an answer.
        if (f->frame)
            f->setMessage(errorText(std::current_exception()));
    }
    // Reached only after a failure: frees the buttons again and leaves the typed values for
    // another try.
    if (f->frame)
        f->setBusy(false);
}

QWidget* profileHeader(const QString& displayName, const QString& line, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("profileHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    row->addWidget(new SalonAvatar(displayName, {}, {}, 44, false, header), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(header);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setFont(ThemeData::font(TextRole::TitleLarge));
    title->setMinimumWidth(40);
    // With the Ignored policy a long name does not widen the dialog.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    const QFontMetrics fm(title->font());
    // The name is cut at a fixed 420 pixels, which leaves room for the avatar in a dialog 520
    // wide. The tooltip keeps the full name.
    title->setText(fm.elidedText(displayName, Qt::ElideRight, 420));
    title->setToolTip(displayName);
    texts->addWidget(title);
    if (!line.isEmpty()) {
        auto* sub = new QLabel(line, header);
        sub->setObjectName(QStringLiteral("profileRole"));
        sub->setFont(ThemeData::font(TextRole::BodySmall));
        sub->setProperty("tone", QStringLiteral("muted"));
        texts->addWidget(sub);
    }
    row->addLayout(texts, 1);
    return header;
}

}  // namespace

QCoro::Task<void> showProfileDialog(QWidget* context) {
    QPointer<QWidget> opener(context);
    QPointer<ManagerState> state(stateOf(context));
    if (!state)
        co_return;
    // Waits for the reload before building, so the fields start from the newest record available.
    // When the reload fails, the stored record is used.
    co_await refreshUser(state);
    // The last test needed before the dialog opens: nothing below waits until showDialog, so
    // opener and state stay valid while the form is built.
    if (!opener || !state)
        co_return;

    Session& session = state->session();
    const QJsonObject user = session.user().value_or(QJsonObject());
    const QJsonObject businessContext = state->businessContext().value_or(QJsonObject());
    const QString role = Fmt::label(businessContext.value(QStringLiteral("myRole")).toString());
    const QJsonValue business = businessContext.value(QStringLiteral("business"));
    // The business can be absent or null, which leaves the name empty; the header then omits it
    // and the section title says "this salon".
    const QString businessName =
        business.isObject() ? json::text(business.toObject().value(QLatin1String("name"))) : QString();
    QStringList branchNames;
    for (const QJsonObject& branch : state->branches())
        branchNames << json::text(branch.value(QLatin1String("name")));
    QStringList staffNames;
    const std::optional<qint64> businessId = state->businessId();
    // The session's staff profiles can belong to several businesses, so only those of the open one
    // are listed. With no business open, none is.
    for (const QJsonObject& profile : session.staffProfiles()) {
        const QJsonValue id = profile.value(QStringLiteral("businessId"));
        if (businessId && json::id(id) == businessId)
            staffNames << json::text(profile.value(QLatin1String("name")));
    }
    QStringList permissions = state->permissions().values();
    // Gives the pills a steady order. Sorting goes by the permission key, which keeps permissions
    // with the same first part together.
    std::sort(permissions.begin(), permissions.end());

    // Shared by the handlers and by a save in progress. It holds only QPointers to the widgets, so
    // it neither owns them nor keeps the dialog open.
    auto form = std::make_shared<ProfileForm>();
    form->opener = opener;
    form->state = state;
    auto* frame = new DialogFrame(QString(), opener);
    frame->setObjectName(QStringLiteral("profileDialog"));
    form->frame = frame;
    QStringList line;
    // Empty parts are skipped before joining, so a missing role or salon leaves no stray dot.
    for (const QString& part : {role, businessName})
        if (!part.isEmpty())
            line << part;
    frame->setHeader(profileHeader(session.displayName(), line.join(QStringLiteral(" \u00B7 ")), frame));
    QVBoxLayout* body = frame->body();

    form->name = new FormField(QStringLiteral("Your name"), frame);
    form->name->setObjectName(QStringLiteral("name"));
    form->name->setText(json::text(user.value(QLatin1String("name"))));
    body->addWidget(form->name);
    form->username = new FormField(QStringLiteral("Username (optional)"), frame);
    form->username->setObjectName(QStringLiteral("username"));
    form->username->setPrefix(QStringLiteral("@"));
    form->username->setHelper(QStringLiteral("3\u201330 letters, digits, dot or underscore. You can sign in with it."));
    form->username->setText(json::text(user.value(QLatin1String("username"))));
    body->addWidget(form->username);

    body->addSpacing(8);
    body->addWidget(heading(QStringLiteral("Sign-in"), frame));
    auto factRows = new QVBoxLayout;
    factRows->setSpacing(6);
    const QString email = json::text(user.value(QLatin1String("email")));
    // The tag appears only beside an address that exists. Anything but a true "emailVerified",
    // including a missing member, shows as "Not verified"; the phone row follows the same rule.
    factRows->addWidget(infoRow(QStringLiteral("mail"), QStringLiteral("Email"),
                                email.isEmpty() ? QStringLiteral("Not set") : email,
                                email.isEmpty() ? nullptr
                                                : verifiedTag(user.value(QStringLiteral("emailVerified")) == QJsonValue(true), frame),
                                frame, QStringLiteral("emailRow")));
    const QString phone = json::text(user.value(QLatin1String("phone")));
    factRows->addWidget(infoRow(QStringLiteral("call"), QStringLiteral("Phone"),
                                phone.isEmpty() ? QStringLiteral("Not set") : phone,
                                phone.isEmpty() ? nullptr
                                                : verifiedTag(user.value(QStringLiteral("phoneVerified")) == QJsonValue(true), frame),
                                frame, QStringLiteral("phoneRow")));
    const bool hasPassword = user.value(QStringLiteral("hasPassword")) == QJsonValue(true);
    // Created without a parent because infoRow puts it into its row and so gives it an owner.
    auto* passwordButton = new QPushButton(hasPassword ? QStringLiteral("Change") : QStringLiteral("Set one"));
    passwordButton->setObjectName(QStringLiteral("passwordButton"));
    passwordButton->setProperty("variant", QStringLiteral("text"));
    // With auto-default off, Enter in a dialog does not pick this button as the one to press.
    passwordButton->setAutoDefault(false);
    form->password = passwordButton;
    factRows->addWidget(infoRow(QStringLiteral("lock"), QStringLiteral("Password"),
                                hasPassword ? QStringLiteral("Set") : QStringLiteral("Not set yet"), passwordButton, frame,
                                QStringLiteral("passwordRow")));
    factRows->addWidget(infoRow(QStringLiteral("calendar_month"), QStringLiteral("Account since"),
                                Fmt::date(user.value(QStringLiteral("createdAt"))), nullptr, frame,
                                QStringLiteral("createdRow")));
    // The row is left out when the record has no such member, rather than shown without a time.
    if (user.contains(QStringLiteral("lastLoginAt")))
        factRows->addWidget(infoRow(QStringLiteral("schedule"), QStringLiteral("Signed in"),
                                    Fmt::dateTime(user.value(QStringLiteral("lastLoginAt"))), nullptr, frame,
                                    QStringLiteral("lastLoginRow")));
    body->addLayout(factRows);

    body->addSpacing(8);
    body->addWidget(heading(QStringLiteral("At ") + (businessName.isEmpty() ? QStringLiteral("this salon") : businessName), frame));
    auto* salonRows = new QVBoxLayout;
    salonRows->setSpacing(6);
    salonRows->addWidget(infoRow(QStringLiteral("badge"), QStringLiteral("Role"), role.isEmpty() ? QStringLiteral("\u2014") : role,
                                 nullptr, frame, QStringLiteral("roleRow")));
    // The singular is used for exactly one branch, so an empty list reads "Branches" and "None".
    salonRows->addWidget(infoRow(QStringLiteral("storefront"),
                                 branchNames.size() == 1 ? QStringLiteral("Branch") : QStringLiteral("Branches"),
                                 branchNames.isEmpty() ? QStringLiteral("None") : branchNames.join(QStringLiteral(", ")),
                                 nullptr, frame, QStringLiteral("branchRow")));
    salonRows->addWidget(infoRow(QStringLiteral("content_cut"), QStringLiteral("Staff profile"),
                                 staffNames.isEmpty() ? QStringLiteral("Not linked (you do not take customers)")
                                                      : staffNames.join(QStringLiteral(", ")),
                                 nullptr, frame, QStringLiteral("staffRow")));
    body->addLayout(salonRows);

    if (!permissions.isEmpty()) {
        auto* toggle = new Disclosure(QStringLiteral("admin_panel_settings"),
                                      QStringLiteral("What you can do (%1 permissions)").arg(permissions.size()), frame);
        toggle->setObjectName(QStringLiteral("permissionsToggle"));
        body->addWidget(toggle);
        auto* chips = new Flow(4, frame);
        chips->setObjectName(QStringLiteral("permissions"));
        const ThemeData& theme = ThemeScope::of(opener);
        for (const QString& permission : permissions)
            chips->add(new Pill(permissionLabel(permission), theme.colors.onSurface, theme.colors.surfaceContainerHigh,
                                ThemeData::font(TextRole::LabelMedium), chips));
        // Starts hidden to match the unchecked header. The toggled signal carries the new state
        // straight into setVisible, so the two stay in step.
        chips->hide();
        body->addWidget(chips);
        QObject::connect(toggle, &QAbstractButton::toggled, chips, &QWidget::setVisible);
    }

    auto* message = new QLabel(frame);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setProperty("tone", QStringLiteral("error"));
    message->hide();
    body->addWidget(message);
    form->message = message;

    form->cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    form->save = frame->addButton(QStringLiteral("Save"), DialogFrame::Role::Confirm);
    // The frame is the context of these connections, so they end with it and the lambda never runs
    // with a frame that is gone.
    QObject::connect(form->cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    // The returned task is not awaited: a QCoro task starts at once and goes on after its handle
    // is dropped. Saving by button or by Enter in either field comes to the same coroutine, whose
    // busy test lets one through at a time.
    QObject::connect(form->save, &QPushButton::clicked, frame, [form] { saveProfile(form); });
    QObject::connect(form->name, &FormField::submitted, frame, [form] { saveProfile(form); });
    QObject::connect(form->username, &FormField::submitted, frame, [form] { saveProfile(form); });
    // Closes the profile dialog first; edits not yet saved there are dropped.
    QObject::connect(passwordButton, &QPushButton::clicked, frame, [frame] { DialogHost::finish(frame, kAnswerPassword); });

    DialogOptions dialog{.escapeCloses = true, .scrimCloses = true, .width = 520, .title = QStringLiteral("Profile")};
    // Suspends until the dialog is closed. A dismissal gives no matching answer, so only the
    // password button leads on.
    const std::optional<QString> answer = co_await showDialog<QString>(opener, frame, std::move(dialog));
    // The opener may have been destroyed while the dialog was open, so it is tested before it
    // carries the second dialog.
    if (answer == kAnswerPassword && opener)
        co_await showChangePasswordDialog(opener);
}

// ---------------------------------------------------------------------------------------------------------

namespace {

// The widgets and fixed texts of the password dialog, shared between its handlers and
// savePassword. As the widgets belong to the dialog, they are reached through QPointers that may
// turn null during a request.
struct PasswordForm {
    QPointer<QWidget> opener;
    QPointer<ManagerState> state;
    QPointer<DialogFrame> frame;
    QPointer<FormField> current;  // null when the user has no password
    QPointer<FormField> next;
    QPointer<FormField> again;
    QPointer<QLabel> message;
    QPointer<QPushButton> save;
    QPointer<QPushButton> cancel;
    QString title;
    // The button's resting text, which depends on whether a password exists; setBusy puts it back
    // after "Saving…".
    QString saveText;
    bool hasPassword = true;
    bool busy = false;

    void setMessage(const QString& text) {
        if (message) {
            message->setText(text);
            message->setVisible(!text.isEmpty());
        }
    }
    // Sets all three fields at once, and an empty text clears one, so no error from an earlier try
    // remains.
    void setErrors(const QString& currentError, const QString& newError, const QString& againError) {
        if (current)
            current->setError(currentError);
        if (next)
            next->setError(newError);
        if (again)
            again->setError(againError);
    }
    void setBusy(bool on) {
        busy = on;
        if (save) {
            save->setEnabled(!on);
            save->setText(on ? QStringLiteral("Saving\u2026") : saveText);
        }
        if (cancel)
            cancel->setEnabled(!on);
        // Blocks closing during a request. Width and title repeat those given when the dialog was
        // opened.
        if (frame)
            DialogHost::setOptions(frame, {.escapeCloses = !on, .scrimCloses = !on, .width = 380, .title = title});
    }
};

QCoro::Task<void> savePassword(std::shared_ptr<PasswordForm> f) {
    if (f->busy || !f->frame || !f->next || !f->again || !f->state)
        co_return;
    // Passwords are taken exactly as typed, not trimmed like the profile's name, because spaces
    // can be part of them.
    const QString current = f->current ? f->current->text() : QString();
    const QString next = f->next->text();
    const QString again = f->again->text();
    QString currentError;
    QString newError;
    QString againError;
    if (f->hasPassword && current.isEmpty())
        currentError = QStringLiteral("Enter your current password.");
    // The length is counted in QString's UTF-16 units, so a character outside the basic plane,
    // such as most emoji, counts as two.
    if (next.size() < 8)
        newError = QStringLiteral("At least 8 characters.");
    else if (f->hasPassword && next == current)
        newError = QStringLiteral("Choose a password different from the current one.");
    // The repetition is compared only once the new password passes its own checks. With "abc" and
    // "abd" the user sees the length error alone, not two at once.
    if (newError.isEmpty() && again != next)
        againError = QStringLiteral("The two passwords do not match.");
    // All checks run before this point, so a missing current password and a short new one are
    // reported together and no request is sent.
    if (!currentError.isEmpty() || !newError.isEmpty() || !againError.isEmpty()) {
        f->setErrors(currentError, newError, againError);
        f->setMessage({});
        co_return;
    }

    f->setBusy(true);
    f->setMessage({});
    f->setErrors({}, {}, {});
    try {
        QJsonObject body{{QStringLiteral("newPassword"), next}};
        // A user without a password has nothing to confirm, so the member is left out altogether.
        if (f->hasPassword)
            body.insert(QStringLiteral("currentPassword"), current);
        co_await f->state->api().post(QStringLiteral("/me/password"), body);
    } catch (const ApiException& e) {
        if (f->frame) {
            const FieldErrors& fields = e.fields();
            // This code means the current password was refused. Its message goes to that field
            // unless the service already gave a text for it, and is then kept out of the general
            // message below.
            const bool wrongCurrent = e.code() == QLatin1String("invalid_credentials");
            QString currentText = fields.value(QStringLiteral("currentPassword"));
            if (currentText.isEmpty() && wrongCurrent)
                currentText = e.message();
            f->setErrors(currentText, fields.value(QStringLiteral("newPassword")), {});
            f->setMessage(fields.isEmpty() && !wrongCurrent ? e.message() : QString());
            // Makes the form usable again with the typed values still in place.
            f->setBusy(false);
        }
        co_return;
    } catch (...) {
        if (f->frame) {
            f->setMessage(errorText(std::current_exception()));
            f->setBusy(false);
        }
        co_return;
    }
    // Runs only after the service has accepted the password, so that the session's record can show
    // that one is set. A failed reload is ignored and the success is still reported.
    co_await refreshUser(f->state);
    if (f->frame)
        DialogHost::finish(f->frame, true);
    // The wording follows hasPassword as it was when the dialog opened, not the record just
    // reloaded.
    if (f->opener)
        showToast(f->opener, f->hasPassword ? QStringLiteral("Password changed. Use the new password next time you sign in.")
                                            : QStringLiteral("Password set. You can now sign in with it."));
}

}  // namespace

QCoro::Task<void> showChangePasswordDialog(QWidget* context) {
    QPointer<QWidget> opener(context);
    QPointer<ManagerState> state(stateOf(context));
    if (!state)
        co_return;
    const std::optional<QJsonObject>& user = state->session().user();
    // Only an explicit false means "no password yet"; a record without the member is asked for one.
    const bool hasPassword = !(user && user->value(QStringLiteral("hasPassword")) == QJsonValue(false));

    auto form = std::make_shared<PasswordForm>();
    form->opener = opener;
    form->state = state;
    form->hasPassword = hasPassword;
    form->title = hasPassword ? QStringLiteral("Change password") : QStringLiteral("Set a password");
    form->saveText = hasPassword ? QStringLiteral("Change password") : QStringLiteral("Set password");
    auto* frame = new DialogFrame(form->title, opener);
    frame->setObjectName(QStringLiteral("passwordDialog"));
    form->frame = frame;
    // Without an existing password the field is not made and form->current stays null, which
    // savePassword and setErrors allow for.
    if (hasPassword) {
        form->current = new FormField(QStringLiteral("Current password"), frame);
        form->current->setObjectName(QStringLiteral("currentPassword"));
        form->current->setPassword(true);
        frame->body()->addWidget(form->current);
    }
    form->next = new FormField(QStringLiteral("New password"), frame);
    form->next->setObjectName(QStringLiteral("newPassword"));
    form->next->setPassword(true);
    form->next->setHelper(QStringLiteral("At least 8 characters"));
    frame->body()->addWidget(form->next);
    form->again = new FormField(QStringLiteral("New password again"), frame);
    form->again->setObjectName(QStringLiteral("newPasswordAgain"));
    form->again->setPassword(true);
    frame->body()->addWidget(form->again);
    auto* message = new QLabel(frame);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setProperty("tone", QStringLiteral("error"));
    // Hidden while empty so that it takes no room; setMessage shows it when there is a text.
    message->hide();
    frame->body()->addWidget(message);
    form->message = message;

    form->cancel = frame->addButton(QStringLiteral("Cancel"), DialogFrame::Role::Cancel);
    form->save = frame->addButton(form->saveText, DialogFrame::Role::Confirm);
    QObject::connect(form->cancel, &QPushButton::clicked, frame, [frame] { DialogHost::dismiss(frame); });
    QObject::connect(form->save, &QPushButton::clicked, frame, [form] { savePassword(form); });
    // Only the last field submits on Enter, unlike the profile dialog, where both fields do.
    QObject::connect(form->again, &FormField::submitted, frame, [form] { savePassword(form); });

    DialogOptions dialog{.escapeCloses = true, .scrimCloses = true, .width = 380, .title = form->title};
    // The answer is not needed: savePassword has already reloaded the user and shown the notice by
    // itself.
    co_await showDialog<bool>(opener, frame, std::move(dialog));
}

}  // namespace tavimo
