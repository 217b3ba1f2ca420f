/*
 * Asks whether to sign out, in a dialog with a waving face. confirmSignOut opens a SignOutPanel in
 * the dialog host and waits; either button goes through SignOutPanel::answer, which finishes the
 * dialog with its answer. The face repaints on each tick of its clock, and paintFrame draws a
 * whole frame from the side and the loop value alone, keeping nothing between frames.
 */
#include "widgets/sign_out.h"

#include "platform/reduce_motion.h"
#include "theme/theme_scope.h"
#include "theme/tokens.h"
#include "widgets/dialog_host.h"
#include "widgets/icons.h"
#include "widgets/motion_clock.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QtMath>

namespace tavimo {
namespace {

QColor rgb(QRgb v) { return QColor::fromRgba(v); }
QColor alpha(QRgb v, qreal a) {
    QColor c = rgb(v);
    // The given opacity replaces the alpha in v instead of multiplying it, and is held within the
    // 0 to 1 that setAlphaF accepts.
    c.setAlphaF(float(qBound<qreal>(0, a, 1)));
    return c;
}

// An arc of the ellipse w × h around c, from `start` sweeping `sweep` (radians, clockwise on screen).
QPainterPath ellipseArc(QPointF c, qreal w, qreal h, qreal start, qreal sweep, bool close = false) {
    const QRectF r(c.x() - w / 2, c.y() - h / 2, w, h);
    QPainterPath p;
    // Qt counts arc angles in degrees and counter-clockwise, hence the minus signs. Without the
    // move, arcTo would first draw a line from the path's origin.
    p.arcMoveTo(r, -qRadiansToDegrees(start));
    p.arcTo(r, -qRadiansToDegrees(start), -qRadiansToDegrees(sweep));
    if (close)
        p.closeSubpath();
    return p;
}

// A bar `width` wide with round ends rising from the origin, from `from` to `to` above it, turned by `angle`.
void bar(QPainter& p, QPointF root, qreal angle, qreal from, qreal to, qreal width, const QColor& colour) {
    p.save();
    p.translate(root);
    p.rotate(qRadiansToDegrees(angle));
    QPainterPath shape;
    // Upwards is negative y: a bar from 0.02 to 0.3 covers y from -0.3 to -0.02, so its root stays
    // at the origin that it turns about.
    shape.addRoundedRect(QRectF(-width / 2, -to, width, to - from), width / 2, width / 2);
    p.fillPath(shape, colour);
    p.restore();
}

}  // namespace

HappyFace::HappyFace(qreal size, QWidget* parent)
    : QWidget(parent), m_size(qMax<qreal>(0, size)), m_animated(!ReduceMotion::enabled()),
      m_clock(new MotionClock(this, 2400, true, this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QStringLiteral("Waving face"));
    setFixedSize(sizeHint());
    connect(m_clock, &MotionClock::ticked, this, qOverload<>(&QWidget::update));
    if (m_animated)
        m_clock->start();
}

QSize HappyFace::sizeHint() const {
    // The default size 84 needs 109.2, so the widget is 110 square. paintEvent passes the
    // unrounded 109.2, from which paintFrame gets back the radius 42.
    const int side = qCeil(1.3 * m_size);
    return QSize(side, side);
}

void HappyFace::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintFrame(p, 1.3 * m_size, m_animated ? m_clock->value() : 0.0);
}

void HappyFace::paintFrame(QPainter& p, qreal S, qreal t) {
    if (S <= 0)
        return;
    const qreal R = S / 2.6;
    const qreal size = 2 * R;
    // Two full swings in a loop. Like the bob below, it is 0 at both t = 0 and t = 1, so the loop
    // repeats without a jump and the still face is at rest.
    const qreal w = qSin(4 * M_PI * t);
    const bool blink = t > 0.9 && t < 0.96;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // One bob in a loop: at t = 0.25 the face is highest, by 4% of its diameter, which is 3.36 for
    // size 84.
    p.translate(0, -qSin(2 * M_PI * t) * size * 0.04);
    // The centre sits left of and below the middle, which leaves room for the hand on the right
    // and for the bob above.
    const QPointF C(0.45 * S, 0.55 * S);
    // Maps face units to the painter's: (0, 0) is the centre and 1 is the radius, so the shapes
    // scale with the side.
    auto at = [&](qreal x, qreal y) { return C + QPointF(x * R, y * R); };
    p.setPen(Qt::NoPen);

    // 1. Glow.
    QRadialGradient glow(C, 1.25 * R);
    glow.setColorAt(0, alpha(tokens::gradientMid, 0.28));
    glow.setColorAt(1, alpha(tokens::gradientMid, 0));
    p.setBrush(glow);
    p.drawEllipse(C, 1.25 * R, 1.25 * R);

    // 2. Face on the brand gradient.
    p.setBrush(tokens::brandGradient(at(-1, -1), at(1, 1)));
    p.drawEllipse(C, R, R);

    // 3. Shine.
    p.setBrush(QColor(255, 255, 255, qRound(255 * 0.18)));
    p.drawEllipse(at(-0.35, -0.4), 0.28 * R, 0.28 * R);

    // 4. Closed, smiling eyes; squashed during a blink.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgb(0xFF1A0B16), 0.11 * R, Qt::SolidLine, Qt::RoundCap));
    for (qreal x : {-0.36, 0.36}) {
        const QPointF eye = at(x, -0.12);
        p.save();
        if (blink) {
            // Moving the eye to the origin and back keeps it in place; scaling alone would also
            // pull it towards the top of the picture.
            p.translate(eye);
            p.scale(1, 0.25);
            p.translate(-eye);
        }
        // The sweep runs from 1.1π to 1.9π and so over the top at 1.5π, which arches the eyes. The
        // mouth runs from 0.08π to 0.92π, through the bottom, and is closed by a straight upper
        // edge.
        p.drawPath(ellipseArc(eye, 0.34 * R, 0.3 * R, 1.1 * M_PI, 0.8 * M_PI));
        p.restore();
    }

    // 5. Cheeks.
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(0xFFFFC2D1, 0.75));
    for (qreal x : {-0.58, 0.58})
        p.drawEllipse(at(x, 0.2), 0.15 * R, 0.085 * R);

    // 6. An open smile with the tongue inside it.
    const QPainterPath mouth = ellipseArc(at(0, 0.18), 0.9 * R, 0.72 * R, 0.08 * M_PI, 0.84 * M_PI, true);
    p.fillPath(mouth, rgb(0xFF4A0F24));
    p.save();
    // The tongue reaches down to 0.86 but the mouth only to 0.54, so the clip cuts it to the
    // mouth; the restore lifts the clip again for the hand.
    p.setClipPath(mouth);
    p.setBrush(rgb(0xFFFF8FA8));
    p.drawEllipse(at(0, 0.62), 0.24 * R, 0.24 * R);
    p.restore();

    // 7. The waving hand, in its own turned frame.
    const QPointF H = at(1.16, 0.62);
    const QColor hand = rgb(0xFFFFB020);
    p.save();
    // The origin moves to the wrist, so the hand turns about that point, between -0.34 and 0.1
    // radians.
    p.translate(H);
    p.rotate(qRadiansToDegrees(0.22 * w - 0.12));
    // From here one unit is the face's radius, for pen widths too: the palm line's 0.035 is 1.47
    // at radius 42.
    p.scale(R, R);
    QPainterPath wrist;
    wrist.addRoundedRect(QRectF(QPointF(-0.1, -0.42), QPointF(0.1, 0)), 0.1, 0.1);
    p.fillPath(wrist, hand);
    p.setBrush(hand);
    p.drawEllipse(QPointF(0, -0.62), 0.25, 0.23);
    const qreal roots[4] = {-0.17, -0.06, 0.06, 0.17};
    const qreal angles[4] = {-0.32, -0.1, 0.1, 0.32};
    const qreal lengths[4] = {0.34, 0.4, 0.38, 0.3};
    for (int i = 0; i < 4; ++i)
        bar(p, QPointF(roots[i], -0.76), angles[i], 0, lengths[i], 0.11, hand);
    bar(p, QPointF(-0.2, -0.58), -0.85, 0.02, 0.3, 0.11, hand);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(rgb(0xFFE08A00), 0.035, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(ellipseArc(QPointF(0, -0.56), 0.26, 0.16, 0.3, 2.4));
    p.restore();

    // 8. Motion marks beside the hand, brightest at the ends of each wave.
    p.setPen(QPen(alpha(tokens::gradientEnd, 0.35 + 1.6 * qAbs(0.22 * w)), 0.05 * R, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(H + QPointF(0.42 * R, -1.2 * R), H + QPointF(0.54 * R, -1.34 * R));
    p.drawLine(H + QPointF(0.56 * R, -0.92 * R), H + QPointF(0.72 * R, -0.98 * R));
    p.restore();
}

QString SignOutPanel::message(const QString& note) {
    QString text = QStringLiteral("Thanks for using ") + QStringLiteral("Tavimo Manager") + QStringLiteral(" today. See you soon!");
    if (!note.isEmpty())
        text += QStringLiteral("\n\n") + note;
    return text;
}

SignOutPanel::SignOutPanel(const QString& note, QWidget* parent)
    : QWidget(parent), m_face(new HappyFace(84, this)), m_message(new QLabel(message(note), this)),
      m_stay(new QPushButton(QStringLiteral("Stay"), this)), m_signOut(new QPushButton(QStringLiteral("Sign out"), this)) {
    setAccessibleName(QStringLiteral("Leaving already?"));
    // The colour is looked up through the parent when there is one, and the icon below is made
    // with it once, here.
    const ThemeData& theme = ThemeScope::of(parent ? parent : this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_face, 0, Qt::AlignHCenter);
    layout->addSpacing(8);

    auto* title = new QLabel(QStringLiteral("Leaving already?"), this);
    title->setFont(ThemeData::dialogTitleFont());
    title->setAlignment(Qt::AlignCenter);
    title->setObjectName(QStringLiteral("dialogTitle"));
    layout->addWidget(title);
    layout->addSpacing(16);

    m_message->setFont(ThemeData::font(TextRole::BodyMedium));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_message->setMaximumWidth(380);
    m_message->setProperty("tone", "muted");
    m_message->setObjectName(QStringLiteral("signOutMessage"));
    // No alignment flag: an aligned word-wrapped label is laid out at its narrow size hint and loses
    // lines; unaligned, the layout centres it at up to 380 and asks it for its height at that width.
    layout->addWidget(m_message);
    layout->addSpacing(24);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    m_stay->setProperty("variant", "text");
    m_stay->setObjectName(QStringLiteral("stayButton"));
    actions->addWidget(m_stay);
    m_signOut->setObjectName(QStringLiteral("signOutButton"));
    m_signOut->setIcon(Icons::icon(QStringLiteral("logout"), theme.colors.onPrimary, 18));
    m_signOut->setIconSize(QSize(18, 18));
    actions->addWidget(m_signOut);
    actions->addStretch();
    layout->addLayout(actions);

    connect(m_stay, &QPushButton::clicked, this, [this] { answer(false); });
    connect(m_signOut, &QPushButton::clicked, this, [this] { answer(true); });
}

void SignOutPanel::answer(bool signOut) {
    // The callback is optional, and it runs before the host is told to finish.
    if (answered)
        answered(signOut);
    DialogHost::finish(this, signOut);
}

QCoro::Task<bool> confirmSignOut(QWidget* context, QString note) {
    DialogHost* host = DialogHost::of(context);
    // Without a host the question cannot be asked, and that counts as staying.
    if (!host)
        co_return false;
    auto* panel = new SignOutPanel(note, context);
    DialogOptions options;
    options.escapeCloses = true;
    options.scrimCloses = true;
    options.title = QStringLiteral("Leaving already?");
    const std::optional<QVariant> answer = co_await host->open(panel, options);
    // A close without an answer leaves the optional empty, so that is tested before the value is
    // read.
    co_return answer.has_value() && answer->toBool();
}

}  // namespace tavimo
