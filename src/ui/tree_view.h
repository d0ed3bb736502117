#pragma once
// Item templates, and the tree element that shows a tree adapter with them.
#include "ui/tree_adapter.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ui {

// How an item draws: a row of cells, each showing one column of the item.
class ItemTemplate {
public:
    struct Cell {
        QString column;
        int width = 0;        // fixed width in pixels; 0 = as wide as the text
        bool stretch = false; // takes the remaining width
        bool bold = false;
        bool alignRight = false;
        QColor color; // invalid: the palette's text colour
    };
    // Parses the template XML; nothing on malformed input.
    static std::optional<ItemTemplate> fromXml(const QByteArray& xml);

    int height() const { return height_; }
    const std::vector<Cell>& cells() const { return cells_; }

private:
    int height_ = 22;
    std::vector<Cell> cells_;
};

class TreeView;

class ItemTemplateDelegate : public QStyledItemDelegate {
public:
    explicit ItemTemplateDelegate(TreeView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    TreeView* view_;
};

// The tree element: it draws each item with a template, the default one unless the chooser
// picks another for the item.
class TreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);

    void bindAdapter(TreeAdapter* adapter);
    TreeAdapter* adapter() const { return adapter_; }
    void setItemTemplate(std::optional<ItemTemplate> itemTemplate);
    // Picks an item's template (null: the default one); asked once an item.
    using TemplateChooser = std::function<const ItemTemplate*(int item)>;
    void setTemplateChooser(TemplateChooser chooser);
    void setExpandEnabled(bool enabled) { expandEnabled_ = enabled; }

    int hitTest(QPoint elementPoint) const; // item id, or 0 when no item is there
    void selectItem(int item);
    // What a double-click on the item does: flip its expand state, then tell `itemActivated`.
    void activateItem(int item);

    const ItemTemplate* templateFor(int item);

signals:
    // The current item changed.
    void itemSelected(int item);
    // An item was double-clicked (after expanding or collapsing it if it has children), or its
    // expand button flipped it; `expanded` is its state now.
    void itemActivated(int item, bool expanded);
    // The right button went up at `point` (element coordinates).
    void rightClicked(QPoint point);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forgetTemplates();

    TreeAdapter* adapter_ = nullptr;
    std::optional<ItemTemplate> defaultTemplate_;
    TemplateChooser chooser_;
    std::unordered_map<int, const ItemTemplate*> itemTemplates_;
    bool expandEnabled_ = true;
    bool flippingByActivation_ = false;
};

} // namespace ui
