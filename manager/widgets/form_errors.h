#pragma once
// A refused save on a form: each of the service's field texts under the input that takes its key, and what
// no input takes in the form's note, so nothing the service said is lost.
//
//     const FieldInputs inputs{{"name", m_name}, {"phone", m_phone}};
//     catch (const ApiException& e) { showError(this, placeFieldErrors(inputs, e)); }

#include <QList>
#include <QString>
#include <utility>

namespace tavimo {

class ApiException;
class FieldErrors;
class LabelledField;

// Field keys of the body and the inputs that show them; two keys may share an input (the first text wins).
using FieldInputs = QList<std::pair<QString, LabelledField*>>;

// Sets every input's error to its key's text ("" clears it).
void showFieldErrors(const FieldInputs& inputs, const FieldErrors& errors);
// The texts of `errors` whose keys no input takes, in the service's order, joined by a blank.
QString textsWithoutInput(const FieldInputs& inputs, const FieldErrors& errors);
// Shows the refusal's field texts under their inputs and returns what the form's note says: the texts no
// input takes, or else the message (which names the first problem).
QString placeFieldErrors(const FieldInputs& inputs, const ApiException& error);

}  // namespace tavimo
