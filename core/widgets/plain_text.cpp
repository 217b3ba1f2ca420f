#include "widgets/plain_text.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace tavimo {
namespace {

class PlainTextFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish)
            if (auto* label = qobject_cast<QLabel*>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        return false;
    }
};

}  // namespace

void showLabelsAsPlainText(QApplication* app) {
    static QPointer<QObject> installed;  // once per application object
    if (!app || (installed && installed->parent() == app))
        return;
    installed = new PlainTextFilter(app);
    app->installEventFilter(installed);
}

}  // namespace tavimo
