#pragma once
// Item templates, and the tree element that shows a tree adapter with them.
#include "ui/events.h"
#include "ui/tree_adapter.h"

#include <QColor>
#include <QStyledItemDelegate>
#include <QTreeView>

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

// The tree element. Raises TreeSelect (126) when the current item changes, TreeExpand (127) when
// an item is double-clicked (after expanding or collapsing it if it has children) or its expand
// button flips it, RightButtonUp (13) with the point in element coordinates, and the template
// events (121, 122, 124) once when an item's template is made, 123 when the item goes away.
class TreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TreeView(QWidget* parent = nullptr);

    void bindAdapter(TreeAdapter* adapter);
    TreeAdapter* adapter() const { return adapter_; }
    void setItemTemplate(std::optional<ItemTemplate> itemTemplate);
    void setExpandEnabled(bool enabled) { expandEnabled_ = enabled; }

    int hitTest(QPoint elementPoint) const; // item id, or 0 when no item is there
    void selectItem(int item);
    // What a double-click on the item does: flip its expand state, then raise 127.
    void activateItem(int item);

    const ItemTemplate* templateFor(int item);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void forgetTemplates();

    TreeAdapter* adapter_ = nullptr;
    std::optional<ItemTemplate> defaultTemplate_;
    std::unordered_map<int, const ItemTemplate*> itemTemplates_;
    bool expandEnabled_ = true;
    bool flippingByActivation_ = false;
};

} // namespace ui
