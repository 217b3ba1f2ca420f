// The floor under the program's sign-in start for bench/cold_start.py: a window that shows what the sign-in's
// first frame shows, made of plain Qt widgets and linked to Qt only. It loads the program's seven font files
// and draws every text of that frame in its family, size and weight (the same fourteen font engines), paints
// a gradient backdrop behind the brand side, and has a title bar strip, two inputs and the "Sign in" button,
// at the window size the bench gives. There is no state, no keychain, no style sheet, no app library: what a
// start showing this content costs at least, beside the empty window's start. With --flat the backdrop is
// one colour: the same texts without the gradients' paint.
//
//   bench_sign_in_floor [--size 1440x900] [--flat]

#include "start_probe.h"

#include <QDir>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <cstring>

namespace {

QFont fontOf(const char* family, int px, int weight, qreal spacing = 0) {
    QFont f{QString::fromLatin1(family)};
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

constexpr const char* kSora = "Sora";
constexpr const char* kJakarta = "Plus Jakarta Sans";

QLabel* text(const QString& words, const QFont& f, QWidget* parent, const QColor& colour = QColor(0x1b, 0x1d, 0x2b)) {
    auto* label = new QLabel(words, parent);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    return label;
}

// The brand side: a diagonal gradient with two soft glows, the wordmark, the headline and the chips.
class BrandSide : public QWidget {
public:
    BrandSide(bool flat, QWidget* parent) : QWidget(parent), m_flat(flat) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient ground(rect().topLeft(), rect().bottomRight());
        ground.setColorAt(0, QColor(0x1a, 0x10, 0x33));
        ground.setColorAt(1, QColor(0x3b, 0x12, 0x4a));
        if (m_flat)
            p.fillRect(rect(), QColor(0x2a, 0x11, 0x3e));
        else
            p.fillRect(rect(), ground);
        for (const auto& [centre, colour] : {std::pair{QPointF(0.2, 0.25), QColor(232, 32, 94, 90)},
                                             std::pair{QPointF(0.85, 0.8), QColor(255, 138, 31, 70)}}) {
            if (m_flat)
                break;
            const QPointF c(centre.x() * width(), centre.y() * height());
            QRadialGradient glow(c, 0.45 * width());
            glow.setColorAt(0, colour);
            glow.setColorAt(1, Qt::transparent);
            p.fillRect(rect(), glow);
        }
        p.setPen(Qt::white);
        p.setFont(fontOf(kSora, 28, 800, 2.4));
        p.drawText(QPointF(48 + 56, 48 + 30), QStringLiteral("TAVIMO"));
        p.setFont(fontOf(kJakarta, 11, 700, 1.8));
        p.drawText(QPointF(48 + 56, 48 + 46), QStringLiteral("MANAGER"));
        p.setFont(fontOf(kSora, 46, 800, -1.0));
        const QStringList lines{QStringLiteral("Every chair."), QStringLiteral("Every branch."),
                                QStringLiteral("One calm screen.")};
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QPointF(48, height() - 360 + i * 50.6), lines[i]);
        p.setFont(fontOf(kJakarta, 14, 600, 0.1));
        qreal x = 48;
        for (const char* chip : {"Live queue", "Wait-time estimates", "Bookings", "Billing", "Attendance"}) {
            const QString words = QString::fromLatin1(chip);
            const qreal w = p.fontMetrics().horizontalAdvance(words) + 28;
            p.setBrush(QColor(255, 255, 255, 30));
            p.setPen(QColor(255, 255, 255, 64));
            p.drawRoundedRect(QRectF(x, height() - 170, w, 36), 18, 18);
            p.setPen(Qt::white);
            p.drawText(QRectF(x, height() - 170, w, 36), Qt::AlignCenter, words);
            x += w + 8;
        }
        p.setFont(fontOf(kJakarta, 14, 400, 0.25));
        p.setPen(QColor(255, 255, 255, 166));
        p.drawText(QPointF(48, height() - 80), QStringLiteral("Smart salon management made simple"));
    }

private:
    bool m_flat;
};

// The title bar: a dark strip with the wordmark and its pill.
class TitleStrip : public QWidget {
public:
    explicit TitleStrip(QWidget* parent) : QWidget(parent) { setFixedHeight(36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x16, 0x18, 0x26));
        p.setPen(Qt::white);
        p.setFont(fontOf(kSora, 15, 700, -0.2));
        p.drawText(QPointF(14, 23), QStringLiteral("TAVIMO"));
        p.setFont(fontOf(kJakarta, 10, 800, 0.8));
        p.drawText(QPointF(86, 22), QStringLiteral("MANAGER"));
    }
};

}  // namespace

int main(int argc, char** argv) {
    tavimo::bench::HostApplication app(argc, argv);
    tavimo::bench::StartProbe probe(QStringLiteral("QPushButton"));
    const QDir fonts(QDir(QStringLiteral(TAVIMO_BENCH_DATA_DIR)).absoluteFilePath(QStringLiteral("assets/fonts")));
    for (const QString& file : fonts.entryList({QStringLiteral("*.ttf")}, QDir::Files))
        QFontDatabase::addApplicationFont(fonts.absoluteFilePath(file));
    QApplication::setFont(fontOf(kJakarta, 14, 400, 0.25));

    QWidget window;
    window.resize(tavimo::bench::windowSize(argc, argv));
    QPalette ground = window.palette();
    ground.setColor(QPalette::Window, QColor(0xf6, 0xf7, 0xfa));
    window.setPalette(ground);
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new TitleStrip(&window));
    auto* split = new QHBoxLayout();
    column->addLayout(split, 1);
    bool flat = false;
    for (int i = 1; i < argc; ++i)
        flat = flat || std::strcmp(argv[i], "--flat") == 0;
    split->addWidget(new BrandSide(flat, &window), 11);

    auto* side = new QWidget(&window);
    split->addWidget(side, 9);
    auto* centre = new QHBoxLayout(side);
    auto* form = new QWidget(side);
    form->setFixedWidth(400);
    centre->addWidget(form, 0, Qt::AlignCenter);
    auto* rows = new QVBoxLayout(form);
    rows->setSpacing(8);
    rows->addWidget(text(QStringLiteral("Welcome back"), fontOf(kSora, 28, 700, -0.6), form));
    rows->addWidget(text(QStringLiteral("Sign in to run your salon."), fontOf(kJakarta, 14, 400, 0.25), form,
                         QColor(0x6b, 0x70, 0x85)));
    rows->addSpacing(16);
    for (const char* label : {"Email or username", "Password"}) {
        rows->addWidget(text(QString::fromLatin1(label), fontOf(kJakarta, 14, 700, 0.1), form));
        auto* edit = new QLineEdit(form);
        edit->setFont(fontOf(kJakarta, 16, 400, 0.5));
        edit->setMinimumHeight(52);
        rows->addWidget(edit);
    }
    rows->addSpacing(12);
    auto* submit = new QPushButton(QStringLiteral("Sign in"), form);
    submit->setFont(fontOf(kJakarta, 16, 800, 0.2));
    submit->setMinimumHeight(54);
    rows->addWidget(submit);
    for (const char* link : {"Email me a code   Forgot password?", "New here? Create an account",
                             "Pendrix Labs support sign-in"})
        rows->addWidget(text(QString::fromLatin1(link), fontOf(kJakarta, 14, 700, 0.1), form, QColor(0x6a, 0x4d, 0xff)),
                        0, Qt::AlignHCenter);
    window.show();
    return app.exec();
}
