/*
 * Stacks a label, an input and a note that shows the error or else the helper text, and brings a
 * form's first problem into view. Setting a non-empty error updates the note and queues one reveal
 * per form, which runs from the event loop once the errors set in the same pass are in place. The
 * text field and the drop-down each build their input and hand it to the base through setInput.
 */
#include "manager/widgets/form_field.h"

#include "manager/widgets/form_dialogs.h"
#include "theme/theme_scope.h"
#include "widgets/dialog_host.h"
#include "widgets/tavimo_select.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tavimo {

namespace {

// The form a field belongs to: its dialog's frame, else its outermost scroll area, else its window.
QWidget* formOf(QWidget* shown) {
    QWidget* outerScroll = nullptr;
    for (QWidget* w = shown; w; w = w->parentWidget()) {
        if (qobject_cast<DialogFrame*>(w) || w->property(DialogHost::scrollsOwnBodyProperty).toBool())
            return w;
        if (qobject_cast<QScrollArea*>(w))
            outerScroll = w;
        if (w->isWindow())
            return outerScroll ? outerScroll : w;
    }
    return outerScroll;
}

constexpr const char* kRevealQueued = "tavimoRevealQueued";

void revealNow(QPointer<QWidget> form) {
    if (!form)
        return;
    // Cleared ahead of the early returns; left set, it would block later reveals of this form.
    form->setProperty(kRevealQueued, false);
    if (!form->isVisible())
        return;
    // An error that appears while the user types (a check as they go) leaves them where they are.
    if (const QWidget* focus = QApplication::focusWidget();
        focus && form->isAncestorOf(focus) && (qobject_cast<const QLineEdit*>(focus) ||
                                               qobject_cast<const QPlainTextEdit*>(focus) ||
                                               qobject_cast<const QAbstractSpinBox*>(focus)))
        return;
    // Positions are read below, so pending layouts run first. Their handlers may delete the form,
    // hence the second check of the pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);  // the notes that just appeared
    if (!form)
        return;
    QWidget* first = nullptr;
    QPoint firstAt;
    // findChildren follows the object tree, not the screen, so position decides: topmost, then
    // leftmost. Of fields at (0, 40) and (200, 40) the first is taken.
    const auto consider = [&](QWidget* w) {
        const QPoint at = w->mapTo(form, QPoint(0, 0));
        if (!first || at.y() < firstAt.y() || (at.y() == firstAt.y() && at.x() < firstAt.x())) {
            first = w;
            firstAt = at;
        }
    };
    for (LabelledField* field : form->findChildren<LabelledField*>())
        if (!field->error().isEmpty() && field->isVisible())
            consider(field);
    if (!first)
        for (ErrorBox* box : form->findChildren<ErrorBox*>())
            if (box->isVisible())
                consider(box);
    if (!first)
        return;
    ensureVisibleInScrollAreas(first);
    // An error box is scrolled to but takes no focus, being no LabelledField; a disabled input is
    // passed over too.
    if (auto* field = dynamic_cast<LabelledField*>(first); field && field->inputView() &&
                                                          field->inputView()->isEnabled())
        field->inputView()->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void revealFirstError(QWidget* shown) {
    QWidget* form = shown ? formOf(shown) : nullptr;
    if (!form || form->property(kRevealQueued).toBool())
        return;
    // The mark merges calls: three fields refused in one pass queue one reveal, which then picks
    // among all three.
    form->setProperty(kRevealQueued, true);
    // With the form as context object, Qt drops the call if the form is destroyed first; the
    // QPointer covers deletion while it runs.
    QMetaObject::invokeMethod(form, [guarded = QPointer<QWidget>(form)] { revealNow(guarded); }, Qt::QueuedConnection);
}

LabelledField::LabelledField(const QString& label, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_label = new QLabel(label, this);
    m_label->setFont(ThemeData::font(TextRole::LabelLarge));
    m_label->setWordWrap(true);
    column->addWidget(m_label);

    m_note = new QLabel(this);
    m_note->setFont(ThemeData::font(TextRole::BodySmall));
    m_note->setWordWrap(true);
    m_note->hide();
    column->addWidget(m_note);
}

void LabelledField::setInput(QWidget* input) {
    m_input = input;
    input->setAccessibleName(m_label->text());
    m_label->setBuddy(input);
    // Index 1 lies between the label and the note; the cast relies on the column made in the
    // constructor.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, input);
}

QString LabelledField::label() const { return m_label->text(); }

void LabelledField::setHelper(const QString& helper) {
    m_helperText = helper;
    refreshNote();
}

void LabelledField::setError(const QString& error) {
    if (error == m_errorText)
        return;
    m_errorText = error;
    if (m_input) {
        // Qt does not restyle a widget when a dynamic property changes, so the repolish has to
        // follow.
        m_input->setProperty("error", !error.isEmpty());
        ThemeScope::repolish(m_input);
    }
    refreshNote();
    if (!error.isEmpty())
        revealFirstError(this);
}

// An error covers the helper without replacing it, so clearing the error brings the helper back.
// With neither text the note hides.
void LabelledField::refreshNote() {
    const bool showError = !m_errorText.isEmpty();
    m_note->setText(showError ? m_errorText : m_helperText);
    m_note->setProperty("tone", showError ? QStringLiteral("error") : QStringLiteral("muted"));
    ThemeScope::repolish(m_note);
    m_note->setVisible(!m_note->text().isEmpty());
    if (m_input)
        m_input->setAccessibleDescription(m_note->text());
}

// ---------------------------------------------------------------------------------------------------------

FormField::FormField(const QString& label, QWidget* parent) : LabelledField(label, parent) {
    m_input = new QLineEdit(this);
    m_input->installEventFilter(this);
    setInput(m_input);
    connect(m_input, &QLineEdit::returnPressed, this, &FormField::submitted);
}

void FormField::setPrefix(const QString& prefix) {
    if (prefix.isEmpty()) {
        delete m_prefix;
        m_prefix = nullptr;
        m_input->setTextMargins(0, 0, 0, 0);
        return;
    }
    if (!m_prefix) {
        // A child of the line edit, lying over it; clicks pass through to the input.
        m_prefix = new QLabel(m_input);
        m_prefix->setProperty("tone", QStringLiteral("muted"));
        m_prefix->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_prefix->setText(prefix);
    m_prefix->setFont(m_input->font());
    placePrefix();
}

void FormField::placePrefix() {
    if (!m_prefix)
        return;
    const ThemeData& theme = ThemeScope::of(this);
    m_prefix->adjustSize();
    const int left = theme.fieldPaddingH;
    // For an input 40 high and a prefix 16 high and 20 wide, the prefix sits at y 12 and the text
    // margin becomes 22.
    m_prefix->move(left, (m_input->height() - m_prefix->height()) / 2);
    m_input->setTextMargins(m_prefix->width() + 2, 0, 0, 0);
}

void FormField::setPassword(bool hidden) {
    m_input->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
}

// A new size, style or font can shift where the prefix belongs. The event still goes on to the
// base filter.
bool FormField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_input && (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange ||
                               event->type() == QEvent::FontChange))
        placePrefix();
    return LabelledField::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------------------

FormDropDown::FormDropDown(const QString& label, QWidget* parent) : LabelledField(label, parent) {
    m_input = new DropDownBox(this);
    setInput(m_input);
    // QComboBox sends activated only for a user's choice, so setValue and setItems do not emit
    // changed; picking the current item again does.
    connect(m_input, &QComboBox::activated, this, [this](int index) { emit changed(m_input->itemData(index)); });
}

void FormDropDown::setItems(const QList<Item>& items) {
    // Read before clear() drops the items. With 2 chosen, new items 3 and 2 select index 1; a list
    // without 2 leaves nothing chosen.
    const QVariant kept = value();
    const QSignalBlocker block(m_input);
    m_input->clear();
    for (const Item& item : items)
        m_input->addItem(item.second, item.first);
    m_input->setCurrentIndex(indexOf(kept));
}

void FormDropDown::addItem(const QVariant& value, const QString& text) {
    const QSignalBlocker block(m_input);
    const int current = m_input->currentIndex();
    m_input->addItem(text, value);
    m_input->setCurrentIndex(current);  // adding to an empty list would choose the new item
}

QVariant FormDropDown::value() const {
    const int index = m_input->currentIndex();
    return index >= 0 ? m_input->itemData(index) : QVariant();
}

// A value that no item holds clears the choice instead of keeping the old one.
void FormDropDown::setValue(const QVariant& value) {
    const QSignalBlocker block(m_input);
    m_input->setCurrentIndex(indexOf(value));
}

int FormDropDown::indexOf(const QVariant& value) const {
    if (!value.isValid())
        return -1;
    // Ids arrive as int, qint64 or double depending on where they came from: numbers compare by value.
    // Nothing else converts: the text "2" is not the id 2.
    const auto numeric = [](const QVariant& v) {
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
        case QMetaType::Double: case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short:
        case QMetaType::UShort: case QMetaType::Float:
            return true;
        default:
            return false;
        }
    };
    for (int i = 0; i < m_input->count(); ++i) {
        const QVariant item = m_input->itemData(i);
        // An int 2 finds an item stored as 2.0; doubles hold whole numbers exactly up to 2^53.
        // Other values, bool included, need the same type and equality, so true does not match 1.
        // The first match wins.
        if (numeric(item) && numeric(value) ? item.toDouble() == value.toDouble()
                                            : item.typeId() == value.typeId() && item == value)
            return i;
    }
    return -1;
}

}  // namespace tavimo
