/*
 * Builds the widgets that the password screens are made of: a page split into brand panel and form
 * side, an input with its own error line, a message box and a holder that cross-fades forms. Sizes
 * travel down through resize events: the page divides its width, then the panel places its
 * backdrop, floaters and text column by hand. Input travels up as signals: a field reports typing,
 * Enter and the eye, and changes its reveal state or error only when its owner calls back. Refused
 * requests come in through showRefusal(), which spreads their texts over the fields and returns
 * what is left for the form's message.
 */
#include "manager/auth/auth_panel.h"

#include "api/api_exception.h"
#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/backdrop.h"
#include "widgets/brand.h"
#include "widgets/icons.h"
#include "widgets/paint_util.h"

#include <QAction>
#include <QApplication>
#include <QGraphicsEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtMath>

namespace tavimo {
namespace {

QColor white(qreal opacity = 1.0) { return tokens::withOpacity(QColor::fromRgba(tokens::white), opacity); }

// A text colour that holds under the window's style sheet (which resets palettes set on children).
void setTextColour(QWidget* widget, const QColor& colour) {
    // The four channels are written as whole numbers from 0 to 255, the alpha included. The call
    // replaces any style sheet the widget itself had before.
    widget->setStyleSheet(QStringLiteral("color: rgba(%1, %2, %3, %4);")
                              .arg(colour.red())
                              .arg(colour.green())
                              .arg(colour.blue())
                              .arg(colour.alpha()));
}

QString firstGlyph(const QStringList& names) {
    for (const QString& name : names)
        if (Icons::exists(name))
            return name;
    // With no drawable glyph in the list the first name is still returned, so the result is empty
    // only for an empty list.
    return names.isEmpty() ? QString() : names.first();
}

// The three headline lines of the brand panel, white, 46 px, lines 1.1 apart.
class Headline : public QWidget {
public:
    explicit Headline(QWidget* parent) : QWidget(parent) {
        m_font = ThemeData::familyFont(ThemeData::headingFamily());
        m_font.setWeight(QFont::ExtraBold);
        // The same 46 is written into step(); change both together, or the glyphs no longer fit
        // their line bands.
        setPixelSizeF(m_font, 46);
        m_font.setLetterSpacing(QFont::AbsoluteSpacing, -1.0);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // m_lines is already filled here, because default member initialisers run before the
        // constructor body.
        setAccessibleName(m_lines.join(QLatin1Char(' ')));
    }
    // As wide as the widest line and three bands high: 3 × 50.6 = 151.8, rounded up to 152 so that
    // the last line is not cut.
    QSize sizeHint() const override {
        const QFontMetricsF fm(m_font);
        qreal w = 0;
        for (const QString& line : m_lines)
            w = qMax(w, fm.horizontalAdvance(line));
        return QSize(qCeil(w), qCeil(step() * m_lines.size()));
    }
    // No minimum width, so the headline never stops the panel from getting narrower; the height
    // stays fixed because lines do not wrap.
    QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(m_font);
        p.setPen(white());
        const QFontMetricsF fm(m_font);
        // Each line sits in its own band of 1.1 × the size, the glyphs centred in it.
        const qreal lead = (step() - fm.height()) / 2;
        // drawText() takes the baseline, hence the ascent on top of the band's start. The lead may
        // be negative: with a font height of 56 it is (50.6 - 56) / 2 = -2.7, which moves the
        // glyphs up and keeps them centred.
        for (int i = 0; i < m_lines.size(); ++i)
            p.drawText(QPointF(0, i * step() + lead + fm.ascent()), m_lines[i]);
    }

private:
    qreal step() const { return 46 * 1.1; }
    QStringList m_lines{QStringLiteral("Every chair."), QStringLiteral("Every branch."),
                        QStringLiteral("One calm screen.")};
    QFont m_font;
};

// A feature chip on the dark panel: white semi-bold text on white at 12 % with a white border at 25 %.
class Chip : public QWidget {
public:
    Chip(QString text, QWidget* parent) : QWidget(parent), m_text(std::move(text)) {
        m_font = ThemeData::font(TextRole::LabelLarge);
        m_font.setWeight(QFont::DemiBold);
        setAccessibleName(m_text);
    }
    QSize sizeHint() const override {
        const QFontMetricsF fm(m_font);
        // Padding of 14 on the left and right and 8 above and below; a text 60.2 wide gives 61 +
        // 28 = 89.
        return QSize(qCeil(fm.horizontalAdvance(m_text)) + 2 * 14, qCeil(fm.height()) + 2 * 8);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel in on each side, so the 1 px border is centred on pixel middles: it stays
        // sharp and inside the widget.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(white(0.25), 1));
        p.setBrush(white(0.12));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setFont(m_font);
        p.setPen(white());
        // Without the mnemonic flag drawText() paints an ampersand as it is, which "Team & roles"
        // relies on.
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QFont m_font;
};

// Children in rows from the left, `gap` apart both ways, wrapping at the width.
class Flow : public QWidget {
public:
    // The height depends on the width, so the policy has to say so; otherwise a parent layout
    // would not ask heightForWidth() and wrapped rows could be cut off.
    Flow(int gap, QWidget* parent) : QWidget(parent), m_gap(gap) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // Only takes the widget in and reports a new size hint; its position is set by the next
    // resizeEvent().
    void add(QWidget* w) {
        w->setParent(this);
        m_items.append(w);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    // The hint is everything in one row. Widths 80 and 100 with a gap of 8 add up to 196, less the
    // trailing gap 188. With no items the sum is -gap, which the two qMax calls turn into width 0
    // and a measuring width of 1.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget* item : m_items)
            w += item->sizeHint().width() + m_gap;
        return QSize(qMax(0, w - m_gap), heightForWidth(qMax(1, w - m_gap)));
    }
    QSize minimumSizeHint() const override { return QSize(0, 0); }

protected:
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // One loop both measures and places, so the height promised by heightForWidth() matches the
    // rows that resizeEvent() lays out. With `apply` false no child is touched.
    int arrange(int width, bool apply) const {
        int x = 0;
        int y = 0;
        int row = 0;
        for (QWidget* item : m_items) {
            const QSize s = item->sizeHint();
            // The test on x keeps an item wider than the whole row at the row's start instead of
            // leaving an empty row above it. At width 200 and gap 8, three items of 90 × 30 start
            // at x 0 and 98; the third would end at 286, so it goes to y 38, and the total height
            // is 68.
            if (x > 0 && x + s.width() > width) {
                x = 0;
                y += row + m_gap;
                row = 0;
            }
            if (apply)
                item->setGeometry(x, y, s.width(), s.height());
            x += s.width() + m_gap;
            row = qMax(row, s.height());
        }
        return y + row;
    }

    int m_gap;
    QList<QWidget*> m_items;
};

// Paints its widget with an opacity and moved right by `dx`; used while forms change.
class FadeShift : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;
    void set(qreal opacity, qreal dx) {
        m_opacity = opacity;
        m_dx = dx;
        update();
    }
    // Includes the strip on the right that the shifted picture needs; without it the moved edge
    // would be clipped.
    QRectF boundingRectFor(const QRectF& rect) const override { return rect.adjusted(0, 0, qMax<qreal>(0, m_dx), 0); }

protected:
    void draw(QPainter* painter) override {
        if (m_opacity <= 0)
            return;
        QPoint offset;
        // The whole form is taken as one picture, so overlapping children fade together rather
        // than showing through each other. `offset` is the place of the picture's top left corner
        // and has to be added back when drawing.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        painter->save();
        painter->setOpacity(m_opacity);
        painter->drawPixmap(QPointF(offset) + QPointF(m_dx, 0), picture);
        painter->restore();
    }

private:
    qreal m_opacity = 1;
    qreal m_dx = 0;
};

}  // namespace

QLabel* authText(const QString& text, TextRole role, const char* tone, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(ThemeData::font(role));
    label->setWordWrap(true);
    // Plain text, because names and service messages pass through here and must not be read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    if (tone)
        label->setProperty("tone", QString::fromLatin1(tone));
    return label;
}

QPushButton* authSignOut(QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("Sign out"), parent);
    button->setProperty("variant", QStringLiteral("text"));
    button->setAccessibleName(QStringLiteral("Sign out"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(ThemeData::font(TextRole::LabelLarge));
    return button;
}

// ---- AuthBrandPanel ----

AuthBrandPanel::AuthBrandPanel(bool story, QWidget* parent) : QWidget(parent), m_story(story) {
    // The floaters and the text column are children of m_front, not of the panel, so both lie in
    // the layer handed to the backdrop.
    m_front = new QWidget();
    m_backdrop = new TavimoBackdrop(false, m_front, this);
    m_floaters = new SalonFloaters(SalonFloaters::signInSet(), false, 1.0, m_front);
    // The floaters are decoration; mouse events go through them to whatever lies below.
    m_floaters->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_column = new QWidget(m_front);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(48, 48, 48, 48);
    column->setSpacing(0);
    column->addWidget(new TavimoWordmark(30, QStringLiteral("Manager"), true, m_column), 0, Qt::AlignLeft);
    // The stretch keeps the word mark at the top and pushes the story, when there is one, to the
    // bottom.
    column->addStretch(1);
    if (m_story) {
        column->addWidget(new Entrance(new Headline(nullptr), 0, m_column));
        column->addSpacing(24);
        auto* chips = new Flow(8, nullptr);
        for (const char* text : {"Live queue", "Wait-time estimates", "Bookings", "Billing", "Attendance", "Team & roles"})
            chips->add(new Chip(QString::fromUtf8(text), chips));
        column->addWidget(new Entrance(chips, 200, m_column));
        column->addSpacing(32);
        QLabel* footer = authText(QStringLiteral("Smart salon management made simple"), TextRole::BodyMedium, nullptr, m_column);
        setTextColour(footer, white(0.65));
        footer->setObjectName(QStringLiteral("footer"));
        column->addWidget(footer);
    }
    // Puts the floaters beneath the text column, their sibling in m_front, so they cannot cover
    // the text.
    m_floaters->lower();
}

void AuthBrandPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    place();
}

void AuthBrandPanel::place() {
    const QRect area = rect();
    // The story needs more room at the bottom than the bare panel. In a panel of 880 × 800 the
    // floaters get 800 × 330 with it and 800 × 490 without.
    const int bottom = m_story ? 360 : 200;
    m_floaters->setGeometry(area.adjusted(40, 110, -40, -bottom));
    m_column->setGeometry(area);
}

// ---- AuthSplitPage ----

AuthSplitPage::AuthSplitPage(bool story, QWidget* form, int formWidth, QWidget* parent)
    : QWidget(parent), m_panel(new AuthBrandPanel(story, this)), m_side(new QScrollArea(this)) {
    // A plain QWidget subclass paints a style sheet background only with this attribute; the
    // "surface" property would otherwise have no visible effect.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("surface", QStringLiteral("page"));
    m_side->setFrameShape(QFrame::NoFrame);
    // Lets the inner widget grow to the viewport, which gives the stretches above and below the
    // form space to centre it. When the window is too short the stretches shrink to nothing and
    // the area scrolls.
    m_side->setWidgetResizable(true);
    m_side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* inner = new QWidget();
    auto* rows = new QVBoxLayout(inner);
    // 32 around the form; 16 of it sits inside the form column, which keeps room for the button's shadow.
    rows->setContentsMargins(16, 32, 16, 32);
    rows->setSpacing(0);
    rows->addStretch(1);
    auto* centre = new QHBoxLayout();
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    form->setMaximumWidth(formWidth);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // At 1000 against 1 and 1 the form takes nearly the whole row until it reaches its maximum
    // width; what remains is then shared equally by both sides.
    centre->addWidget(form, 1000);
    centre->addStretch(1);
    rows->addLayout(centre);
    rows->addStretch(1);
    m_side->setWidget(inner);
    // Has to follow setWidget(), which itself switches automatic filling on.
    inner->setAutoFillBackground(false);  // the page's own background shows through
}

void AuthSplitPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The limit itself counts as narrow: at 980 the panel is hidden, at 981 it gets qRound(539.55)
    // = 540 and the form side the remaining 441. Taking the rest by subtraction leaves no gap from
    // rounding.
    const bool narrow = width() <= kSplitWidth;
    const int panelWidth = narrow ? 0 : qRound(width() * 11.0 / 20.0);
    m_panel->setVisible(!narrow);
    if (!narrow)
        m_panel->setGeometry(0, 0, panelWidth, height());
    m_side->setGeometry(panelWidth, 0, width() - panelWidth, height());
    // The first resize always emits, even when the page is wide and m_narrow already holds false,
    // so listeners learn the starting state. Later only a real change emits, after both sides have
    // their new geometry.
    if (narrow != m_narrow || !m_placed) {
        m_placed = true;
        m_narrow = narrow;
        emit narrowChanged(narrow);
    }
}

// ---- AuthField ----

AuthField::AuthField(QString label, QString errorKey, QStringList icons, bool obscure, Kind kind, QWidget* parent)
    : QWidget(parent), m_labelText(std::move(label)), m_errorKey(std::move(errorKey)), m_icons(std::move(icons)),
      m_obscure(obscure) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_label = authText(m_labelText, TextRole::LabelLarge, nullptr, this);
    m_edit = new QLineEdit(this);
    m_edit->setAccessibleName(m_labelText);
    m_edit->setFont(ThemeData::font(TextRole::BodyLarge));
    // The error key doubles as object name, with ".error" added for the line below: "newPassword"
    // and "newPassword.error".
    m_edit->setObjectName(m_errorKey);
    m_label->setBuddy(m_edit);
    m_error = authText(QString(), TextRole::BodySmall, "error", this);
    m_error->setObjectName(m_errorKey + QStringLiteral(".error"));
    m_error->hide();
    layout->addWidget(m_label);
    layout->addWidget(m_edit);
    layout->addWidget(m_error);

    Qt::InputMethodHints hints = Qt::ImhNone;
    switch (kind) {
    case Kind::Text: break;
    case Kind::Email: hints = Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase; break;
    case Kind::Digits: hints = Qt::ImhDigitsOnly; break;
    case Kind::Phone: hints = Qt::ImhDialableCharactersOnly; break;
    case Kind::Number: hints = Qt::ImhFormattedNumbersOnly; break;
    }
    if (m_obscure) {
        m_edit->setEchoMode(QLineEdit::Password);
        // Added to the hints of the kind, not put in their place: the input method should neither
        // store, predict nor capitalise a hidden text.
        hints |= Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    }
    m_edit->setInputMethodHints(hints);

    // The actions start with empty icons, since the colour comes from the theme; refreshIcons()
    // draws them later.
    if (!m_icons.isEmpty())
        m_leading = m_edit->addAction(QIcon(), QLineEdit::LeadingPosition);
    if (m_obscure) {
        m_eye = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
        m_eye->setObjectName(QStringLiteral("eye"));
        // The eye does not toggle the field by itself. The owner decides and calls setRevealed(),
        // so it can switch several fields at once.
        connect(m_eye, &QAction::triggered, this, &AuthField::revealRequested);
    }
    // Must come after the eye is created, because setRevealed() uses m_eye without a check on
    // hidden fields.
    setRevealed(false);
    // textEdited is sent for the user's typing only, so setText() from code does not come back as
    // edited().
    connect(m_edit, &QLineEdit::textEdited, this, &AuthField::edited);
    connect(m_edit, &QLineEdit::returnPressed, this, &AuthField::submitted);
}

QString AuthField::text() const { return m_edit->text(); }

// An equal text is skipped because QLineEdit::setText() moves the cursor to the end and clears the
// undo history, which would disturb someone typing when the owner writes the same value back.
void AuthField::setText(const QString& text) {
    if (m_edit->text() != text)
        m_edit->setText(text);
}

void AuthField::setError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
    // A style sheet does not notice a changed property until the widget is polished again. This is
    // done only when the error appears or goes; replacing one text by another needs just the
    // label.
    if (m_edit->property("error").toBool() != !text.isEmpty()) {
        m_edit->setProperty("error", !text.isEmpty());
        ThemeScope::repolish(m_edit);
    }
}

QString AuthField::error() const { return m_error->text(); }

// The flag is stored for each kind of field, but one that is not hidden stops there: it has no eye
// and its echo mode stays as it is.
void AuthField::setRevealed(bool revealed) {
    m_revealed = revealed;
    if (!m_obscure)
        return;
    m_edit->setEchoMode(revealed ? QLineEdit::Normal : QLineEdit::Password);
    const QString tip = revealed ? QStringLiteral("Hide password") : QStringLiteral("Show password");
    m_eye->setToolTip(tip);
    m_eye->setText(tip);
    refreshIcons();
}

bool AuthField::event(QEvent* event) {
    // The polish event brings the first icons, also for fields without an eye, and the theme's
    // change event redraws them, because the colour is baked into the picture.
    if (event->type() == ThemeScope::changeEvent() || event->type() == QEvent::Polish)
        refreshIcons();
    return QWidget::event(event);
}

void AuthField::refreshIcons() {
    const QColor muted = ThemeScope::of(this).colors.onSurfaceVariant;
    if (m_leading)
        m_leading->setIcon(Icons::icon(firstGlyph(m_icons), muted, 20));
    if (m_eye)
        m_eye->setIcon(Icons::icon(m_revealed ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), muted, 20));
}

// ---- AuthMessageBox ----

AuthMessageBox::AuthMessageBox(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("message"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(20, 20);
    m_text = authText(QString(), TextRole::BodyMedium, nullptr, this);
    QFont font = m_text->font();
    font.setWeight(QFont::DemiBold);
    m_text->setFont(font);
    setTextColour(m_text, QColor::fromRgba(tokens::error));
    row->addWidget(m_icon, 0, Qt::AlignTop);
    row->addWidget(m_text, 1);
    // Hidden explicitly, so showing the parent does not reveal an empty box.
    hide();
}

void AuthMessageBox::setMessage(const QString& text) {
    m_text->setText(text);
    setAccessibleName(text);
    // The icon is made when a message arrives, at the pixel ratio the box has at that moment.
    if (!text.isEmpty())
        m_icon->setPixmap(Icons::pixmap(QStringLiteral("error"), QColor::fromRgba(tokens::error), 20, false,
                                        devicePixelRatioF()));
    setVisible(!text.isEmpty());
}

QString AuthMessageBox::message() const { return m_text->text(); }

void AuthMessageBox::paintEvent(QPaintEvent*) {
    paint::fillRounded(this, tokens::withOpacity(QColor::fromRgba(tokens::error), 0.08), ThemeScope::of(this).radii.box);
}

// ---- AuthFormSwitcher ----

AuthFormSwitcher::AuthFormSwitcher(QWidget* parent)
    : QWidget(parent), m_layout(new QGridLayout(this)), m_animation(new QVariantAnimation(this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_animation->setDuration(260);
    m_animation->setEasingCurve(QEasingCurve::Linear);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    // One value from 0 to 1 drives both sides. At 0.25 a new form 400 wide has opacity 0.25 and
    // stands 0.04 × 400 × 0.75 = 12 to the right, while the old one is at 0.75 and does not move.
    // The casts skip forms that carry no FadeShift.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const qreal v = value.toReal();
        if (m_current)
            if (auto* effect = dynamic_cast<FadeShift*>(m_current->graphicsEffect()))
                effect->set(v, 0.04 * m_current->width() * (1 - v));
        for (const QPointer<QWidget>& old : m_leaving)
            if (old)
                if (auto* effect = dynamic_cast<FadeShift*>(old->graphicsEffect()))
                    effect->set(1 - v, 0);
    });
    connect(m_animation, &QVariantAnimation::finished, this, &AuthFormSwitcher::finishLeaving);
}

// Takes over `content` and disposes of the form it replaces, so callers must not keep using the
// old one, nor pass the form that is already current.
void AuthFormSwitcher::setContent(QWidget* content) {
    if (m_animation->state() == QAbstractAnimation::Running) {
        // stop() does not send finished(), so the clean-up of the interrupted change has to be
        // called by hand before the next one starts.
        m_animation->stop();
        finishLeaving();
    }
    QWidget* old = m_current;
    m_current = content;
    // Old and new form share the one grid cell, so they lie on top of each other during the fade.
    m_layout->addWidget(content, 0, 0, Qt::AlignTop);
    const bool animate = old && isVisible() && !ReduceMotion::enabled();
    if (old) {
        // The leaving form only fades; it takes no clicks, keys or focus any more.
        old->setAttribute(Qt::WA_TransparentForMouseEvents);
        for (QWidget* child : old->findChildren<QWidget*>())
            child->setFocusPolicy(Qt::NoFocus);
        // Changing the focus policy does not take away focus a child already has; moving it here
        // stops keys from reaching the leaving form.
        if (old->isAncestorOf(QApplication::focusWidget()))
            setFocus();
        if (animate) {
            old->setGraphicsEffect(new FadeShift(old));
            m_leaving.append(old);
        } else {
            old->hide();
            // Deletion waits for the event loop, so a form whose own button caused the switch
            // still exists until that handler returns.
            old->deleteLater();
        }
    }
    if (animate) {
        auto* effect = new FadeShift(content);
        // Invisible and shifted before it is shown, so the new form does not flash at full
        // strength. The switcher's width is used because the content may not be laid out yet.
        effect->set(0, 0.04 * width());
        content->setGraphicsEffect(effect);
        m_animation->start();
    }
    content->show();
}

// Ends a change, whether it ran out or was interrupted. Removing the effect deletes it and lets
// the current form paint directly again, without the detour over a picture.
void AuthFormSwitcher::finishLeaving() {
    for (const QPointer<QWidget>& old : m_leaving)
        if (old) {
            old->hide();
            old->deleteLater();
        }
    m_leaving.clear();
    if (m_current)
        m_current->setGraphicsEffect(nullptr);
}

// ---- refusals ----

QString showRefusal(const ApiException& error, const QList<AuthField*>& shown) {
    // Old errors go first, even when the new refusal names no field, so no text from an earlier
    // attempt remains.
    for (AuthField* field : shown)
        field->setError(QString());
    if (error.fields().isEmpty())
        return error.message();
    QStringList elsewhere;
    for (const auto& [key, text] : error.fields().entries()) {
        bool placed = false;
        for (AuthField* field : shown)
            if (field->errorKey() == key) {
                field->setError(text);
                placed = true;
            }
        // For example, if the service names "newPassword" and "email" and only the first is shown,
        // its text goes under that field and the text for "email" is returned.
        if (!placed)
            elsewhere << text;
    }
    return elsewhere.join(QLatin1Char(' '));
}

}  // namespace tavimo
