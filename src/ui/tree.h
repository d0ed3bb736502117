#pragma once
// Tree adapter with named text columns, item templates, and the tree element that shows them.
#include "ui/events.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ui {

constexpr int rootItem = 0;
constexpr int noItem = -1;

// Items hold one text per named column; item ids start at 1, 0 is the root.
// Only QtCore: the catalogue fills it without any widget.
class TreeAdapter : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TreeAdapter(QObject* parent = nullptr);

    void addColumn(const QString& name);
    int columnIndex(const QString& name) const;
    // Appends an item under `parent` (0: top level); its first column gets `text`. Returns its id,
    // or 0 when the parent does not exist.
    int insertItemText(const QString& text, int parent = rootItem);
    void setItemText(int item, const QString& column, const QString& text);
    QString itemText(int item, const QString& column) const;
    void deleteAll();
    int firstChild(int item) const;         // noItem when the item has no children
    std::vector<int> children(int item) const;
    int parentOf(int item) const;
    int itemCount() const { return static_cast<int>(nodes_.size()); }

    // Inserting many items: one model reset instead of a notification per row.
    class BulkInsert {
    public:
        explicit BulkInsert(TreeAdapter& adapter);
        ~BulkInsert();
        BulkInsert(const BulkInsert&) = delete;
        BulkInsert& operator=(const BulkInsert&) = delete;

    private:
        TreeAdapter& adapter_;
    };

    static constexpr int ItemIdRole = Qt::UserRole + 1;

    QModelIndex indexOf(int item) const;
    int itemAt(const QModelIndex& index) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Node {
        int parent = rootItem;
        int row = 0;
        std::vector<int> children;
        std::vector<QString> texts;
    };
    const Node* node(int item) const;
    Node* node(int item);
    const std::vector<int>& childList(int item) const;

    std::vector<QString> columns_;
    std::vector<Node> nodes_; // item id = index + 1
    std::vector<int> topLevel_;
    int bulkDepth_ = 0;
};

// How an item draws: a row of cells, each showing one column of the item.
class ItemTemplate {
public:
    struct Cell {
        QString column;
        int width = 0;        // fixed width in pixels; 0 = as wide as the text
        bool stretch = false; // takes the remaining width
        bool bold = false;
        bool alignRight = false;
        QColor color;         // invalid: the palette's text colour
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
    int currentItem() const;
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
