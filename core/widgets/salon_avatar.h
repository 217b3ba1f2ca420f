#pragma once
// A circular salon or person picture: the logo from its web address, or the name's initial on a gradient
// of the brand colour while it loads, when it fails and when there is no address. Logos load only from
// https (or http to this computer) through the program's network manager, once per address.

#include <QCoro/QCoroTask>
#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

class QGraphicsDropShadowEffect;

namespace tavimo {

class SalonAvatar : public QWidget {
public:
    SalonAvatar(const QString& name, const QString& logoUrl = {}, const QString& brandColour = {}, qreal size = 40,
                bool shadow = false, QWidget* parent = nullptr);

    // The opaque colour of "#" and exactly six hex digits (either case); nothing for anything else.
    static std::optional<QColor> parseColor(const QString& text);
    // The first user-perceived character of the trimmed name in upper case; "S" for a blank name.
    static QString initial(const QString& name);
    // Whether a logo address may be loaded at all.
    static bool loadable(const QString& logoUrl);

    QString name() const { return m_name; }
    QColor brand() const { return m_brand; }
    bool showsLogo() const { return !m_logo.isNull(); }
    // The logo as held: the avatar's size in device pixels, the picture already fitted into its circle.
    QSize logoPixels() const { return m_logo.size(); }
    // The held picture's identity: avatars of one size share one picture.
    qint64 logoKey() const { return m_logo.cacheKey(); }
    bool loading() const { return m_loading; }

    QSize sizeHint() const override;

    // Forgets the cached logos (tests).
    static void clearCache();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<> load(QString url);
    // The logo drawn into a picture of the avatar's own size, as the paint shows it.
    QImage fitted(const QImage& logo) const;
    // Which of the logo's pictures this avatar shows: its size, ring and the screen's pixel ratio.
    QString logoVariant() const;
    static qreal logoRatio();

    QString m_name;
    QString m_url;
    QColor m_brand;
    qreal m_size;
    bool m_shadow;
    bool m_loading = false;
    QImage m_logo;
};

}  // namespace tavimo
