#pragma once
// Tree adapter with named text columns. Only QtCore: the catalogue fills it without any widget.
#include <QAbstractItemModel>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace ui {

constexpr int rootItem = 0;
constexpr int noItem = -1;

// Items hold one text per named column; item ids start at 1, 0 is the root.
class TreeAdapter : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TreeAdapter(QObject* parent = nullptr);

    void addColumn(const QString& name);
    int columnIndex(const QString& name) const;
    // Appends an item under `parent` (0: top level); its first column gets `text`. Returns its id,
    // or 0 when the parent does not exist.
    int insertItemText(const QString& text, int parent = rootItem);
    int insertItemUtf8(std::string text, int parent); // UTF-8 program text
    void setItemText(int item, const QString& column, const QString& text);
    // UTF-8 program text by column index (from columnIndex), for callers that set many items:
    // texts are kept as given and converted only when an item is shown.
    void setItemUtf8(int item, int column, std::string text);
    QString itemText(int item, const QString& column) const;
    // By column index; an empty text for an item or column that does not exist.
    const std::string& itemTextUtf8(int item, int column) const;

    // Items that show another adapter's items (with the same columns) without copying their
    // texts: a view of part of a large tree costs an id an item. Call on an empty adapter; it
    // then keeps no texts of its own.
    void mirrorTextsOf(const TreeAdapter* source) { mirrorSource_ = source; }
    int insertMirrorItem(int sourceItem, int parent);
    // The source's item an item shows; the item itself in an adapter that mirrors none.
    int mirroredItem(int item) const;
    // A note that the item is not available (a file missing): the item is drawn greyed, the
    // note is its tooltip and what a screen reader adds to its text. Empty: available. A
    // mirroring adapter shows its source's notes.
    void setItemNote(int item, const QString& note);
    QString itemNote(int item) const;

    // The source's texts changed: views of this adapter draw them again.
    void mirroredTextsChanged();
    int namedColumnCount() const { return static_cast<int>(columns_.size()); }
    void deleteAll();
    int firstChild(int item) const; // noItem when the item has no children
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

    // What a screen reader says for an item: what its row shows, which only the owner of the
    // tree knows. Without it, the texts of every column.
    void setSpokenText(std::function<QString(const TreeAdapter&, int item)> spoken) {
        spoken_ = std::move(spoken);
    }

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
    };
    const Node* node(int item) const;
    Node* node(int item);
    const std::vector<int>& childList(int item) const;

    std::vector<QString> columns_;
    std::vector<Node> nodes_; // item id = index + 1
    // UTF-8 texts by column, then by item index: no allocation per item beyond the texts.
    std::vector<std::vector<std::string>> texts_;
    std::vector<int> topLevel_;
    int bulkDepth_ = 0;
    std::function<QString(const TreeAdapter&, int)> spoken_;
    const TreeAdapter* mirrorSource_ = nullptr;
    std::vector<int> mirrored_;  // by item index: the source's item, 0 for an item of its own
    std::vector<QString> notes_; // by item index, as far as notes were set
    const std::string& textAt(int item, int column) const;
};

} // namespace ui
