#pragma once
// The "Branding" tab: the salon's logo (upload after cropping, replace, remove) and its brand colour (a
// preset, a typed hex colour or the colour picker), previewed on a sample card of the customer app. Every
// change is followed by a reload of the salon, so the shell's theme, avatar and the PDFs follow.

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;

namespace tavimo {

class BrandSwatch;
class FormField;
class GradientButton;
class ManagerState;

class BrandingTab : public QWidget {
    Q_OBJECT
public:
    explicit BrandingTab(QWidget* parent = nullptr);

    static const QStringList& presets();
    // 12 × 1024 × 1024: a file of exactly this size is taken, one byte more refused.
    static constexpr qint64 maxLogoBytes = 12LL * 1024 * 1024;

    const std::optional<QString>& colour() const { return m_colour; }
    QCoro::Task<void> pickLogo();
    QCoro::Task<void> removeLogo();
    QCoro::Task<void> saveColour();
    QCoro::Task<void> pickColour();
    bool uploading() const { return m_uploading; }
    bool saving() const { return m_saving; }

    FormField* hexField() const { return m_hex; }
    QList<BrandSwatch*> swatches() const { return m_swatches; }
    QPushButton* uploadButton() const { return m_upload; }
    QPushButton* removeButton() const { return m_remove; }  // null without a logo
    GradientButton* saveButton() const { return m_save; }  // null without "business.manage"
    QWidget* preview() const { return m_preview; }

private:
    void choose(std::optional<QString> colour);
    void rebuildLogo();
    void rebuildPreview();
    QString shownHex() const;

    ManagerState* m_state;
    bool m_can = false;
    std::optional<QString> m_colour;
    bool m_uploading = false;
    bool m_saving = false;
    QHBoxLayout* m_logoRow = nullptr;
    QPointer<QWidget> m_avatar;
    QPointer<QPushButton> m_upload;
    QPointer<QPushButton> m_remove;
    QHBoxLayout* m_logoButtons = nullptr;
    QList<BrandSwatch*> m_swatches;
    FormField* m_hex = nullptr;
    QPushButton* m_picker = nullptr;
    QWidget* m_previewBox = nullptr;
    QPointer<QWidget> m_preview;
    GradientButton* m_save = nullptr;
};

}  // namespace tavimo
