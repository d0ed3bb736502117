/*
 * Keeps a tree of items in a flat vector addressed by id and presents it to Qt views, drawing rows
 * through optional templates. In TreeAdapter an item's id is its index plus one. Each model index
 * carries the item id as its internal id and the row within its parent, so index, parent and
 * rowCount all resolve through the child lists. TreeView binds an adapter, asks its owner for an
 * item's template through events the first time that row is sized or painted, caches the answer,
 * and drops the cache on every model reset. ItemTemplateDelegate lays out that template's cells
 * from left to right.
 */
#include "ui/tree.h"

#include <QMouseEvent>
#include <QPainter>
#include <QXmlStreamReader>

namespace ui {

// ---- TreeAdapter ----

TreeAdapter::TreeAdapter(QObject* parent) : QAbstractItemModel(parent) {}

// Items created before a column is added get a text slot for it only when setItemText first writes
// that column.
void TreeAdapter::addColumn(const QString& name) { columns_.push_back(name); }

int TreeAdapter::columnIndex(const QString& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == name)
            return static_cast<int>(i);
    return -1;
}

// Ids are 1-based indexes into nodes_. The root (0), negative ids and ids past the end give null.
const TreeAdapter::Node* TreeAdapter::node(int item) const {
    if (item < 1 || item > static_cast<int>(nodes_.size()))
        return nullptr;
    return &nodes_[static_cast<size_t>(item - 1)];
}

TreeAdapter::Node* TreeAdapter::node(int item) {
    return const_cast<Node*>(std::as_const(*this).node(item));
}

// The root gives the top-level list and an unknown id gives a shared empty list, so callers can
// iterate without a null check.
const std::vector<int>& TreeAdapter::childList(int item) const {
    static const std::vector<int> none;
    if (item == rootItem)
        return topLevel_;
    const Node* n = node(item);
    return n ? n->children : none;
}

// The new row is the parent's current child count, so items only append. No single item is ever
// removed here, which keeps each node's stored row valid. Outside a bulk insert the view is told
// of this one row; inside one, the pending reset covers it. Example: the first two top-level
// inserts get ids 1 and 2 in rows 0 and 1.
int TreeAdapter::insertItemText(const QString& text, int parent) {
    if (parent != rootItem && !node(parent))
        return 0;
    const int row = static_cast<int>(childList(parent).size());
    if (bulkDepth_ == 0)
        beginInsertRows(indexOf(parent), row, row);
    Node fresh;
    fresh.parent = parent;
    fresh.row = row;
    // At least one slot, so DisplayRole can always read texts[0], even before any column exists.
    fresh.texts.resize(std::max<size_t>(columns_.size(), 1));
    fresh.texts[0] = text;
    nodes_.push_back(std::move(fresh));
    const int id = static_cast<int>(nodes_.size());
    if (parent == rootItem)
        topLevel_.push_back(id);
    else
        node(parent)->children.push_back(id);
    if (bulkDepth_ == 0)
        endInsertRows();
    return id;
}

// An unknown item or column name does nothing. An item older than the column first has its text
// vector grown to reach that column.
void TreeAdapter::setItemText(int item, const QString& column, const QString& text) {
    Node* n = node(item);
    const int col = columnIndex(column);
    if (!n || col < 0)
        return;
    if (static_cast<int>(n->texts.size()) <= col)
        n->texts.resize(static_cast<size_t>(col) + 1);
    n->texts[static_cast<size_t>(col)] = text;
    // No notice inside a bulk insert, because the reset at its end refreshes everything.
    if (bulkDepth_ == 0) {
        const QModelIndex index = indexOf(item);
        emit dataChanged(index, index);
    }
}

// Empty for unknown items or columns, and for a column the item has no slot for yet.
QString TreeAdapter::itemText(int item, const QString& column) const {
    const Node* n = node(item);
    const int col = columnIndex(column);
    if (!n || col < 0 || col >= static_cast<int>(n->texts.size()))
        return {};
    return n->texts[static_cast<size_t>(col)];
}

// Ids restart at 1 after this, so an id held from before now names a different item.
void TreeAdapter::deleteAll() {
    beginResetModel();
    nodes_.clear();
    topLevel_.clear();
    endResetModel();
}

int TreeAdapter::firstChild(int item) const {
    const auto& list = childList(item);
    return list.empty() ? noItem : list.front();
}

// Returns a copy, which stays valid while the tree grows.
std::vector<int> TreeAdapter::children(int item) const { return childList(item); }

int TreeAdapter::parentOf(int item) const {
    const Node* n = node(item);
    return n ? n->parent : noItem;
}

// Nested bulk inserts share one reset: only the outermost begins it, and only the destructor that
// brings the depth back to 0 ends it.
TreeAdapter::BulkInsert::BulkInsert(TreeAdapter& adapter) : adapter_(adapter) {
    if (adapter_.bulkDepth_++ == 0)
        adapter_.beginResetModel();
}

TreeAdapter::BulkInsert::~BulkInsert() {
    if (--adapter_.bulkDepth_ == 0)
        adapter_.endResetModel();
}

// The row comes from the node and the id travels as the internal id, which itemAt reads back. An
// id without a node gives an invalid index.
QModelIndex TreeAdapter::indexOf(int item) const {
    const Node* n = node(item);
    return n ? createIndex(n->row, 0, static_cast<quintptr>(item)) : QModelIndex();
}

// Any invalid index stands for the root, so the empty parent resolves to item 0.
int TreeAdapter::itemAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<int>(index.internalId()) : rootItem;
}

// Only column 0 exists. The other named columns are drawn by the template delegate, not exposed as
// model columns.
QModelIndex TreeAdapter::index(int row, int column, const QModelIndex& parent) const {
    const auto& list = childList(itemAt(parent));
    if (column != 0 || row < 0 || row >= static_cast<int>(list.size()))
        return {};
    return createIndex(row, 0, static_cast<quintptr>(list[static_cast<size_t>(row)]));
}

// For a top-level item, indexOf(rootItem) finds no node and returns an invalid index, which Qt
// treats as the root.
QModelIndex TreeAdapter::parent(const QModelIndex& child) const {
    const Node* n = node(itemAt(child));
    return n ? indexOf(n->parent) : QModelIndex();
}

int TreeAdapter::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return static_cast<int>(childList(itemAt(parent)).size());
}

int TreeAdapter::columnCount(const QModelIndex&) const { return 1; }

// DisplayRole shows only the first column. ItemIdRole hands the id to code outside the adapter.
QVariant TreeAdapter::data(const QModelIndex& index, int role) const {
    const Node* n = node(itemAt(index));
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->texts[0];
    case ItemIdRole:
        return itemAt(index);
    case Qt::AccessibleTextRole: {
        // Screen readers hear every column the item holds, not only the first.
        QStringList parts;
        for (const QString& text : n->texts)
            if (!text.isEmpty())
                parts << text;
        return parts.join(QLatin1Char(' '));
    }
    default:
        return {};
    }
}

// ---- ItemTemplate ----

std::optional<ItemTemplate> ItemTemplate::fromXml(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("itemTemplate"))
        return std::nullopt;
    ItemTemplate result;
    bool ok = false;
    const int height = reader.attributes().value("height").toInt(&ok);
    if (ok && height > 0 && height < 500)
        result.height_ = height;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("cell")) {
            const auto attrs = reader.attributes();
            Cell cell;
            cell.column = attrs.value("column").toString();
            cell.width = std::clamp(attrs.value("width").toInt(), 0, 2000);
            cell.stretch = attrs.value("stretch") == QLatin1String("1");
            cell.bold = attrs.value("bold") == QLatin1String("1");
            cell.alignRight = attrs.value("align") == QLatin1String("right");
            if (attrs.hasAttribute("color"))
                cell.color = QColor(attrs.value("color").toString());
            result.cells_.push_back(cell);
        }
        reader.skipCurrentElement();
    }
    if (reader.hasError())
        return std::nullopt;
    return result;
}

// ---- Delegate ----

ItemTemplateDelegate::ItemTemplateDelegate(TreeView* view) : QStyledItemDelegate(view), view_(view) {}

// A row that has a template takes the template's height. TreeView turns on uniform row heights, so
// the view may take this height from one row and use it for all.
QSize ItemTemplateDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const ItemTemplate* itemTemplate = view_->templateFor(view_->adapter()->itemAt(index));
    if (itemTemplate)
        size.setHeight(itemTemplate->height());
    return size;
}

// Without a template the default painting is used. With one, the style draws the background,
// selection and focus with the text blanked, and then each cell is drawn in whatever remains of
// the row, which starts 4 pixels in from each side.
void ItemTemplateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    TreeAdapter* adapter = view_->adapter();
    const int item = adapter->itemAt(index);
    const ItemTemplate* itemTemplate = view_->templateFor(item);
    if (!itemTemplate) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter,
                                        option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    QRect area = option.rect.adjusted(4, 0, -4, 0);
    const auto& cells = itemTemplate->cells();
    painter->save();
    for (size_t i = 0; i < cells.size() && area.width() > 0; ++i) {
        const auto& cell = cells[i];
        const QString text = adapter->itemText(item, cell.column);
        // An empty cell with neither a fixed width nor stretch takes no room at all.
        if (text.isEmpty() && cell.width == 0 && !cell.stretch)
            continue;
        QFont font = option.font;
        font.setBold(cell.bold);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        // Stretch takes everything left, a fixed width is used as given, and otherwise the text
        // width plus 8 is used. Capping to what remains ends the loop once the row is full.
        // Example: in a 300-pixel area a fixed 120 cell leaves 180, and a following stretch cell
        // takes all 180.
        int width = cell.stretch  ? area.width()
                    : cell.width ? cell.width
                                 : metrics.horizontalAdvance(text) + 8;
        width = std::min(width, area.width());
        const QRect cellRect(area.left(), area.top(), width, area.height());
        // On a selected row the highlighted text colour overrides the cell's own colour.
        QColor color = selected ? option.palette.color(QPalette::HighlightedText)
                                : (cell.color.isValid() ? cell.color
                                                        : option.palette.color(QPalette::Text));
        painter->setPen(color);
        const Qt::Alignment align =
            Qt::AlignVCenter | (cell.alignRight ? Qt::AlignRight : Qt::AlignLeft);
        // The text is elided to the cell width less a 4-pixel gap before the next cell.
        painter->drawText(cellRect.adjusted(0, 0, -4, 0), align,
                          metrics.elidedText(text, Qt::ElideRight, cellRect.width() - 4));
        area.setLeft(area.left() + width);
    }
    painter->restore();
}

// ---- TreeView ----

TreeView::TreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true); // keeps tens of thousands of items fast
    // A double-click goes to activateItem, which flips the expand state itself, so Qt's own toggle
    // on double-click is switched off.
    setExpandsOnDoubleClick(false);
    setItemDelegate(new ItemTemplateDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { activateItem(adapter_->itemAt(index)); });
    // A flip by the expand button raises TreeExpand with the new state. A flip made by
    // activateItem is muted here because activateItem raises its own event, so one double-click
    // gives exactly one event.
    auto flipped = [this](bool expanded) {
        return [this, expanded](const QModelIndex& index) {
            if (flippingByActivation_)
                return;
            Event event{EventCode::TreeExpand};
            event.itemId = adapter_->itemAt(index);
            event.expanded = expanded;
            raiseEvent(this, event);
        };
    };
    connect(this, &QTreeView::expanded, this, flipped(true));
    connect(this, &QTreeView::collapsed, this, flipped(false));
}

// Connections from the previous adapter are dropped first. setModel replaces the selection model,
// so currentChanged is connected to the new one only after it. Every reset of the adapter, whether
// by deleteAll or by a bulk insert, first releases the cached templates.
void TreeView::bindAdapter(TreeAdapter* adapter) {
    if (adapter_)
        disconnect(adapter_, nullptr, this, nullptr);
    adapter_ = adapter;
    setModel(adapter);
    connect(adapter, &QAbstractItemModel::modelAboutToBeReset, this, &TreeView::forgetTemplates);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // Losing the current item raises nothing.
                if (!current.isValid())
                    return;
                Event event{EventCode::TreeSelect};
                event.itemId = adapter_->itemAt(current);
                raiseEvent(this, event);
            });
}

// Cached templates may point into the old default, so they are released (raising TemplateDestroy)
// before it is replaced. The layout is then redone so rows take the new heights.
void TreeView::setItemTemplate(std::optional<ItemTemplate> itemTemplate) {
    forgetTemplates();
    defaultTemplate_ = std::move(itemTemplate);
    doItemsLayout();
}

// Returns 0 both away from any item and when no adapter is bound.
int TreeView::hitTest(QPoint elementPoint) const {
    const QModelIndex index = indexAt(elementPoint);
    return index.isValid() && adapter_ ? adapter_->itemAt(index) : 0;
}

int TreeView::currentItem() const { return adapter_ ? adapter_->itemAt(currentIndex()) : 0; }

void TreeView::selectItem(int item) {
    if (adapter_)
        setCurrentIndex(adapter_->indexOf(item));
}

// Ids of 0 or below are ignored. An item flips only when expansion is enabled and it has children,
// and the flag keeps the expanded and collapsed handlers silent during that flip. TreeExpand is
// raised either way with the state afterwards: a collapsed parent gives expanded true, while a
// leaf reports its unchanged state.
void TreeView::activateItem(int item) {
    if (!adapter_ || item <= 0)
        return;
    const QModelIndex index = adapter_->indexOf(item);
    bool nowExpanded = isExpanded(index);
    if (expandEnabled_ && adapter_->firstChild(item) != noItem) {
        flippingByActivation_ = true;
        setExpanded(index, !nowExpanded);
        flippingByActivation_ = false;
        nowExpanded = !nowExpanded;
    }
    Event event{EventCode::TreeExpand};
    event.itemId = item;
    event.expanded = nowExpanded;
    raiseEvent(this, event);
}

// Ids of 0 or below get the default template directly, without caching. Otherwise the first
// request raises TemplateCreate, TemplateCreated and TemplateAdjust in that order, all sharing one
// record that starts at the default, and handlers may replace its pointer. The final pointer, null
// included, is cached until the next reset or setItemTemplate, so any replacement must stay alive
// until its TemplateDestroy.
const ItemTemplate* TreeView::templateFor(int item) {
    if (item <= 0)
        return defaultTemplate_ ? &*defaultTemplate_ : nullptr;
    auto found = itemTemplates_.find(item);
    if (found != itemTemplates_.end())
        return found->second;
    TemplateRecord record{item, defaultTemplate_ ? &*defaultTemplate_ : nullptr};
    for (EventCode code :
         {EventCode::TemplateCreate, EventCode::TemplateCreated, EventCode::TemplateAdjust}) {
        Event event{code};
        event.itemId = item;
        event.record = &record;
        raiseEvent(this, event);
    }
    itemTemplates_.emplace(item, record.itemTemplate);
    return record.itemTemplate;
}

// Raises TemplateDestroy for each cached pointer, so the owner can release the templates it handed
// out, and then empties the cache.
void TreeView::forgetTemplates() {
    for (const auto& [item, itemTemplate] : itemTemplates_) {
        TemplateRecord record{item, itemTemplate};
        Event event{EventCode::TemplateDestroy};
        event.itemId = item;
        event.record = &record;
        raiseEvent(this, event);
    }
    itemTemplates_.clear();
}

// The point uses the same coordinates that hitTest takes, so a handler can pass it straight back
// to find the item under the click.
void TreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton) {
        Event rightUp{EventCode::RightButtonUp};
        rightUp.point = event->position().toPoint();
        raiseEvent(this, rightUp);
    }
}

} // namespace ui
