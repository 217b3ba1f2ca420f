#pragma once
// A compact select box of labelled values: a 44 px box with an icon, the chosen item's label and a chevron,
// whose menu lists one 48 px row per item. Choosing an item calls onChanged with its value.
//
//     auto* filter = new TavimoSelect<QString>(QString(), {{"", "Everyone"}, {"vip", "VIP"}},
//                                              [this](const QString& v) { setFilter(v); },
//                                              "filter_list", 220, this);

#include <QComboBox>
#include <QList>
#include <functional>
#include <utility>

class QAbstractItemView;

namespace tavimo {

// The drop-down every list of choices uses: its pop-up shows every entry whole, as tall as its entries up
// to the screen. (Qt's own pop-up could come out a little short of its entries; its scroll arrows then
// came in and took more height, and the last entry was drawn half.)
class DropDownBox : public QComboBox {
public:
    explicit DropDownBox(QWidget* parent = nullptr);
    void showPopup() override;

protected:
    // Sets up the pop-up's list the first time it opens (the pop-up is made only then).
    virtual void dressPopup(QAbstractItemView* list);

private:
    bool m_dressed = false;
};

// The look and the menu; the typed values live in TavimoSelect.
class TavimoSelectBox : public DropDownBox {
public:
    TavimoSelectBox(const QString& icon, int width, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QString iconName() const { return m_icon; }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void dressPopup(QAbstractItemView* list) override;

private:
    QString m_icon;
    int m_width;
};

template <typename T> class TavimoSelect : public TavimoSelectBox {
public:
    using Item = std::pair<T, QString>;

    TavimoSelect(T value, QList<Item> items, std::function<void(const T&)> onChanged, const QString& icon = {},
                 int width = 220, QWidget* parent = nullptr)
        : TavimoSelectBox(icon, width, parent), m_items(std::move(items)), m_onChanged(std::move(onChanged)) {
        for (const Item& item : m_items)
            addItem(item.second);
        setValue(value);
        connect(this, &QComboBox::activated, this, [this](int index) {
            if (index >= 0 && index < m_items.size() && m_onChanged)
                m_onChanged(m_items[index].first);
        });
    }

    // Shows the item whose value equals `value`; no item when none does.
    void setValue(const T& value) {
        int found = -1;
        for (int i = 0; i < m_items.size(); ++i)
            if (m_items[i].first == value) {
                found = i;
                break;
            }
        setCurrentIndex(found);
    }
    const QList<Item>& items() const { return m_items; }

private:
    QList<Item> m_items;
    std::function<void(const T&)> m_onChanged;
};

}  // namespace tavimo
