/*
 * Splits a refused save's texts between the fields that take their keys and one leftover string
 * for the form as a whole.
 */
#include "manager/widgets/form_errors.h"

#include "api/api_exception.h"
#include "manager/widgets/form_field.h"

#include <QStringList>
#include <algorithm>

namespace tavimo {

// Collects first and sets afterwards: with two keys on one input and a text only for the first,
// setting per key would clear that text again.
void showFieldErrors(const FieldInputs& inputs, const FieldErrors& errors) {
    QList<std::pair<LabelledField*, QString>> shown;  // each input once, with the first text given for it
    for (const auto& [key, field] : inputs) {
        if (!field)
            continue;
        auto it = std::find_if(shown.begin(), shown.end(), [target = field](const auto& entry) { return entry.first == target; });
        if (it == shown.end())
            shown.append({field, errors.value(key)});
        else if (it->second.isEmpty())
            it->second = errors.value(key);
    }
    for (const auto& [field, text] : shown)
        field->setError(text);
}

QString textsWithoutInput(const FieldInputs& inputs, const FieldErrors& errors) {
    QStringList elsewhere;
    for (const auto& [key, text] : errors.entries()) {
        // A key listed with a null input counts as not placed, so its text is returned too.
        const bool placed = std::any_of(inputs.begin(), inputs.end(),
                                        [&wanted = key](const auto& input) { return input.second && input.first == wanted; });
        if (!placed)
            elsewhere << text;
    }
    return elsewhere.join(QLatin1Char(' '));
}

QString placeFieldErrors(const FieldInputs& inputs, const ApiException& error) {
    showFieldErrors(inputs, error.fields());
    const QString elsewhere = textsWithoutInput(inputs, error.fields());
    // Empty also when there were no field texts at all.
    return elsewhere.isEmpty() ? error.message() : elsewhere;
}

}  // namespace tavimo
