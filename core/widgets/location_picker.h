#pragma once
// The location picker: a map with a pin that a click places, and a search for places by text, so that a
// branch can be put on the map. Tiles and the place search come straight from public services, not
// through the REST client; their addresses are build settings (MapEndpoints).

#include "widgets/tile_map.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

namespace tavimo {

// Opens "Salon location on the map". Only when both coordinates are given does it start with a pin there;
// without one, a `query` of more than three characters (trimmed) is searched at once. The pin after
// "Use this location"; nothing after "Cancel", Escape or a click beside the dialog.
QCoro::Task<std::optional<GeoPoint>> showLocationPicker(QWidget* context, std::optional<double> latitude,
                                                        std::optional<double> longitude, QString query);

// The place search: the places the service lists for `text`, in its order. Throws std::runtime_error when
// no answer came within 15 s or the body is not a JSON array of objects (whatever the status).
QCoro::Task<QList<QJsonObject>> searchPlaces(QString text);
// The search's address for `text`.
QUrl placeSearchUrl(const QString& text);
QString placeSearchUserAgent();

class LocationPickerPanel : public QWidget {
public:
    static inline const GeoPoint defaultCentre{10.85, 76.27};
    static constexpr double defaultZoom = 7;
    static constexpr double placeZoom = 17;

    LocationPickerPanel(std::optional<GeoPoint> start, const QString& query, QWidget* parent = nullptr);

    std::optional<GeoPoint> pin() const { return m_pin; }
    const QList<QJsonObject>& results() const { return m_results; }
    bool searching() const { return m_searching > 0; }
    QString message() const { return m_messageText; }

    QLineEdit* searchField() const { return m_query; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* useButton() const { return m_use; }
    TileMap* map() const { return m_map; }
    QLabel* statusLabel() const { return m_status; }
    QList<QPushButton*> chips() const { return m_chips; }

    // The chip's text: the first three comma-separated parts of a place's name.
    static QString chipLabel(const QString& displayName);
    static QString statusText(std::optional<GeoPoint> pin);

    // Searches the field's text (trimmed; fewer than three characters do nothing).
    QCoro::Task<void> search();
    // Puts the pin on the place and centres the map on it; false when it has no readable coordinates.
    bool go(const QJsonObject& place);

protected:
    void showEvent(QShowEvent*) override;

private:
    void setPin(std::optional<GeoPoint> pin);
    void setMessage(const QString& text);
    void setSearching(bool on);
    void rebuildChips();

    std::optional<GeoPoint> m_pin;
    QList<QJsonObject> m_results;
    int m_searching = 0;
    QString m_messageText;
    bool m_searchOnShow;
    bool m_shown = false;

    QLineEdit* m_query;
    QPushButton* m_search;
    QScrollArea* m_chipStrip;
    QHBoxLayout* m_chipRow;
    QList<QPushButton*> m_chips;
    QLabel* m_message;
    TileMap* m_map;
    QLabel* m_status;
    QPushButton* m_use;
};

}  // namespace tavimo
