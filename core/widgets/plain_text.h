#pragma once
// Names, notes and messages come from users and the service and are shown as they are. QLabel guesses
// "rich text" from a leading tag, so a salon called "<b>Glow</b>" (or a notice holding an <img>) would be
// rendered as HTML. This switches every label that was left to guess to plain text as it is first polished;
// a label that really wants rich text says so with setTextFormat(Qt::RichText).

class QApplication;

namespace tavimo {

void showLabelsAsPlainText(QApplication* app);

}  // namespace tavimo
