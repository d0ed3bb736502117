/*
 * Stores the tree as flat nodes, with the texts as UTF-8 strings held column by column, each
 * column a vector indexed by id minus one, and serves them to Qt views as a one-column model. An
 * adapter with a mirror source keeps no texts of its own: each of its items names an item of the
 * source, and text and note reads are forwarded there. Notes feed tooltips and accessible
 * descriptions. Model indexes carry the item id as their internal id and take the row from the
 * node, and a bulk insert turns many inserts into one reset.
 */
#include "ui/tree_adapter.h"

#include <utility>

namespace ui {

// ---- TreeAdapter ----

TreeAdapter::TreeAdapter(QObject* parent) : QAbstractItemModel(parent) {}

// In an adapter that stores texts, each column holds one text per item, so a new column starts
// with an empty text for every existing item and keeps all columns as long as the item count.
void TreeAdapter::addColumn(const QString& name) {
    columns_.push_back(name);
    texts_.emplace_back(nodes_.size());
}

int TreeAdapter::columnIndex(const QString& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i] == name)
            return static_cast<int>(i);
    return -1;
}

const TreeAdapter::Node* TreeAdapter::node(int item) const {
    if (item < 1 || item > static_cast<int>(nodes_.size()))
        return nullptr;
    return &nodes_[static_cast<size_t>(item - 1)];
}

TreeAdapter::Node* TreeAdapter::node(int item) {
    return const_cast<Node*>(std::as_const(*this).node(item));
}

const std::vector<int>& TreeAdapter::childList(int item) const {
    static const std::vector<int> none;
    if (item == rootItem)
        return topLevel_;
    const Node* n = node(item);
    return n ? n->children : none;
}

int TreeAdapter::insertItemText(const QString& text, int parent) {
    return insertItemUtf8(text.toStdString(), parent);
}

// Takes the text by value so it can be moved into the column. An unknown parent gives 0. The
// mirror slot starts at 0, meaning the item mirrors nothing, and insertMirrorItem fills it
// afterwards. Every column gets an empty slot and the first gets the text; with no columns the
// text is dropped.
int TreeAdapter::insertItemUtf8(std::string text, int parent) {
    if (parent != rootItem && !node(parent))
        return 0;
    const int row = static_cast<int>(childList(parent).size());
    if (bulkDepth_ == 0)
        beginInsertRows(indexOf(parent), row, row);
    nodes_.push_back(Node{parent, row, {}});
    mirrored_.push_back(0);
    if (!mirrorSource_) { // a mirroring adapter keeps no texts of its own
        for (auto& column : texts_)
            column.emplace_back();
        if (!texts_.empty())
            texts_[0].back() = std::move(text);
    }
    const int id = static_cast<int>(nodes_.size());
    if (parent == rootItem)
        topLevel_.push_back(id);
    else
        node(parent)->children.push_back(id);
    if (bulkDepth_ == 0)
        endInsertRows();
    return id;
}

void TreeAdapter::setItemText(int item, const QString& column, const QString& text) {
    setItemUtf8(item, columnIndex(column), text.toStdString());
}

// Ignores unknown items, columns out of range and items past a column's length. A mirroring
// adapter's columns stay short, so writes to its items fall in that last case.
void TreeAdapter::setItemUtf8(int item, int col, std::string text) {
    if (!node(item) || col < 0 || col >= static_cast<int>(texts_.size()) ||
        static_cast<size_t>(item - 1) >= texts_[static_cast<size_t>(col)].size())
        return;
    texts_[static_cast<size_t>(col)][static_cast<size_t>(item - 1)] = std::move(text);
    if (bulkDepth_ == 0) {
        const QModelIndex index = indexOf(item);
        emit dataChanged(index, index);
    }
}

// Does no checks, so callers validate the item and the column. A mirrored item reads the source
// item's text at the same column index; otherwise the text comes from this adapter's own column,
// or is empty past its end. The returned reference lasts only until that column changes or grows.
const std::string& TreeAdapter::textAt(int item, int column) const {
    static const std::string none;
    const auto at = static_cast<size_t>(item - 1);
    if (mirrorSource_ && mirrored_[at] != 0)
        return mirrorSource_->itemTextUtf8(mirrored_[at], column);
    const auto& texts = texts_[static_cast<size_t>(column)];
    return at < texts.size() ? texts[at] : none;
}

const std::string& TreeAdapter::itemTextUtf8(int item, int column) const {
    static const std::string none;
    if (!node(item) || column < 0 || column >= static_cast<int>(texts_.size()))
        return none;
    return textAt(item, column);
}

QString TreeAdapter::itemText(int item, const QString& column) const {
    const int col = columnIndex(column);
    if (!node(item) || col < 0)
        return {};
    return QString::fromStdString(textAt(item, col));
}

// Without a mirror source an item stands for itself. With one, the result is the source item it
// mirrors, or 0 for an id out of range or an item that mirrors nothing.
int TreeAdapter::mirroredItem(int item) const {
    if (!mirrorSource_)
        return item;
    return item >= 1 && item <= itemCount() ? mirrored_[static_cast<size_t>(item - 1)] : 0;
}

// Inserts with empty text and then records the source id. A failed insert (0) records nothing.
int TreeAdapter::insertMirrorItem(int sourceItem, int parent) {
    const int item = insertItemUtf8(std::string(), parent);
    if (item != 0)
        mirrored_[static_cast<size_t>(item - 1)] = sourceItem;
    return item;
}

// Notes are stored sparsely: the vector grows only as far as the highest item given a non-empty
// note, and an empty note beyond its end changes nothing. An unchanged note sends no notice.
void TreeAdapter::setItemNote(int item, const QString& note) {
    if (!node(item))
        return;
    const auto at = static_cast<size_t>(item - 1);
    if (at >= notes_.size()) {
        if (note.isEmpty())
            return;
        notes_.resize(at + 1);
    }
    if (notes_[at] == note)
        return;
    notes_[at] = note;
    emit dataChanged(indexOf(item),
                     index(indexOf(item).row(), columnCount() - 1, indexOf(item).parent()));
}

QString TreeAdapter::itemNote(int item) const {
    if (!node(item))
        return {};
    const auto at = static_cast<size_t>(item - 1);
    // A mirrored item's note always comes from the source, even when a note was set here.
    if (mirrorSource_ && mirrored_[at] != 0)
        return mirrorSource_->itemNote(mirrored_[at]);
    return at < notes_.size() ? notes_[at] : QString();
}

// Marks every item changed one by one, so views re-read the texts forwarded from the source.
void TreeAdapter::mirroredTextsChanged() {
    for (int item = 1; item <= itemCount(); ++item) {
        const QModelIndex index = indexOf(item);
        emit dataChanged(index, index);
    }
}

// Column names survive the reset; only their texts are cleared.
void TreeAdapter::deleteAll() {
    beginResetModel();
    nodes_.clear();
    mirrored_.clear();
    notes_.clear();
    topLevel_.clear();
    for (auto& column : texts_)
        column.clear();
    endResetModel();
}

int TreeAdapter::firstChild(int item) const {
    const auto& list = childList(item);
    return list.empty() ? noItem : list.front();
}

std::vector<int> TreeAdapter::children(int item) const {
    return childList(item);
}

int TreeAdapter::parentOf(int item) const {
    const Node* n = node(item);
    return n ? n->parent : noItem;
}

TreeAdapter::BulkInsert::BulkInsert(TreeAdapter& adapter) : adapter_(adapter) {
    if (adapter_.bulkDepth_++ == 0)
        adapter_.beginResetModel();
}

TreeAdapter::BulkInsert::~BulkInsert() {
    if (--adapter_.bulkDepth_ == 0)
        adapter_.endResetModel();
}

// The row comes from the node and the id travels as the internal id. An invalid index stands for
// the root or for an unknown id.
QModelIndex TreeAdapter::indexOf(int item) const {
    const Node* n = node(item);
    return n ? createIndex(n->row, 0, static_cast<quintptr>(item)) : QModelIndex();
}

int TreeAdapter::itemAt(const QModelIndex& index) const {
    return index.isValid() ? static_cast<int>(index.internalId()) : rootItem;
}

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

int TreeAdapter::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TreeAdapter::data(const QModelIndex& index, int role) const {
    const int item = itemAt(index);
    // Nothing is served until at least one column exists.
    if (!node(item) || texts_.empty())
        return {};
    const auto at = static_cast<size_t>(item - 1);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(textAt(item, 0));
    case ItemIdRole:
        return itemAt(index);
    // The tooltip and the accessible description both show the note, and an empty note gives no
    // value.
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        const QString note = itemNote(item);
        return note.isEmpty() ? QVariant() : QVariant(note);
    }

    case Qt::AccessibleTextRole: {
        // When spoken_ is set it decides the spoken text. Otherwise the item's non-empty column
        // texts are joined with spaces.
        if (spoken_)
            return spoken_(*this, item);
        QStringList parts;
        for (const auto& column : texts_)
            if (!column[at].empty())
                parts << QString::fromStdString(column[at]);
        return parts.join(QLatin1Char(' '));
    }
    default:
        return {};
    }
}

} // namespace ui
