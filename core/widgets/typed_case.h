#pragma once
// Capitals as the user types, as a phone keyboard's capitalisation does: a name gets a capital at the
// start of each word, a discount code is all capitals. Only typed letters change: a text set by the program
// (an existing code to edit) stays as it is, and the letters typed inside a word are left as typed, so
// "McDonald" can still be written.
//
//     capitaliseAsTyped(name->input(), TypedCase::Words);
//     capitaliseAsTyped(code->input(), TypedCase::All);

class QLineEdit;

namespace tavimo {

enum class TypedCase {
    Words,  // a letter typed at the start of the text or after a blank becomes a capital
    All,    // every letter typed becomes a capital
};

void capitaliseAsTyped(QLineEdit* input, TypedCase rule);

}  // namespace tavimo
