#pragma once
// The frameless window's own frame: a 44-pixel title bar (brand, drag area, optional extra views, the
// minimise, maximise/restore and close buttons) above the page, the dialog host over the page area, and
// thin grips along the window's edges that start the platform's own resize. Everything that acts on the
// native window goes through the registered window manager.

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;
class QHBoxLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace tavimo {

class DialogHost;

class TavimoWindowFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int titleBarHeight = 44;
    static constexpr int resizeBorder = 5;  // the band along each edge that resizes the window
    static constexpr qreal blurredOpacity = 0.72;

    // `appWord` is shown upper-cased in the brand pill ("Manager"). `page` may be null (an empty view);
    // `titleBarViews` sit between the drag area and the window buttons. The frame owns them all.
    explicit TavimoWindowFrame(QString appWord, QWidget* page = nullptr, QList<QWidget*> titleBarViews = {},
                               QWidget* parent = nullptr);
    ~TavimoWindowFrame() override;

    // Replaces the page below the title bar; the previous page is deleted once control returns to the
    // event loop (a page may replace itself from its own handler). Open dialogs stay. Null shows an
    // empty view.
    void setPage(QWidget* page);
    QWidget* page() const { return m_page; }

    DialogHost* dialogHost() const { return m_host; }
    QWidget* titleBar() const { return m_titleBar; }

    // The flags follow the window manager's events only.
    bool isWindowMaximized() const { return m_maximized; }
    bool isWindowFocused() const { return m_focused; }
    qreal titleBarOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setMaximized(bool on);
    void setFocused(bool on);
    void toggleMaximize();
    void placeGrips();

    QWidget* m_titleBar = nullptr;
    QWidget* m_pageArea = nullptr;
    QVBoxLayout* m_pageLayout = nullptr;
    QPointer<QWidget> m_page;
    DialogHost* m_host = nullptr;
    QWidget* m_middleButton = nullptr;
    QList<QWidget*> m_grips;
    QGraphicsOpacityEffect* m_dim = nullptr;
    QVariantAnimation* m_dimAnimation = nullptr;
    bool m_maximized = false;
    bool m_focused = true;
};

}  // namespace tavimo
