#pragma once
// The large header of settings pages: the bright animated backdrop with outline salon objects floating
// over it, a shade, and the leading view beside the title and subtitle in white.

#include <QPointer>
#include <QWidget>

namespace tavimo {

class TavimoBackdrop;
class SalonFloaters;

class HeroHeader : public QWidget {
public:
    HeroHeader(const QString& title, const QString& subtitle, QWidget* leading = nullptr, int minimumHeight = 160,
               QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    TavimoBackdrop* backdrop() const { return m_backdrop; }
    SalonFloaters* floaters() const { return m_floaters; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    TavimoBackdrop* m_backdrop;
    SalonFloaters* m_floaters;
    QWidget* m_content;
    class HeroText* m_text;
};

}  // namespace tavimo
