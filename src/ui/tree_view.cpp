/*
 * Draws tree items as rows of cells described by XML item templates. ItemTemplate::fromXml parses
 * a template. The delegate asks the view, through templateFor, which template an item uses, then
 * paints each cell from the adapter's texts; with no template it falls back to the default
 * delegate drawing. TreeView caches one template pointer per item id and empties that cache
 * whenever the adapter is rebound or reset, or the default template or chooser changes, because
 * the cached pointers may then name templates that no longer apply. Double-clicks and
 * expand-button flips both end in itemActivated, and a flag keeps a double-click from reporting
 * twice.
 */
#include "ui/tree_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QXmlStreamReader>

namespace ui {

// ---- ItemTemplate ----

std::optional<ItemTemplate> ItemTemplate::fromXml(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    // The root element must be itemTemplate; any other root, or an empty document, gives no
    // template.
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("itemTemplate"))
        return std::nullopt;
    ItemTemplate result;
    bool ok = false;
    // A missing or non-numeric height leaves ok false, and heights outside 1 to 499 are ignored as
    // well, so the default height stays.
    const int height = reader.attributes().value("height").toInt(&ok);
    if (ok && height > 0 && height < 500)
        result.height_ = height;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("cell")) {
            const auto attrs = reader.attributes();
            Cell cell;
            cell.column = attrs.value("column").toString();
            // A missing or non-numeric width reads as 0, which means as wide as the text; larger
            // values are capped at 2000 pixels.
            cell.width = std::clamp(attrs.value("width").toInt(), 0, 2000);
            cell.stretch = attrs.value("stretch") == QLatin1String("1");
            cell.bold = attrs.value("bold") == QLatin1String("1");
            cell.alignRight = attrs.value("align") == QLatin1String("right");
            // A colour name QColor cannot parse gives an invalid colour, which draws in the
            // palette's text colour.
            if (attrs.hasAttribute("color"))
                cell.color = QColor(attrs.value("color").toString());
            result.cells_.push_back(cell);
        }
        // Skips the rest of this element whatever its name, so the loop moves on to the next
        // child: unknown elements are ignored, and the loop ends at the root's end tag.
        reader.skipCurrentElement();
    }
    // A parse error anywhere, even after valid cells, discards the whole template.
    if (reader.hasError())
        return std::nullopt;
    return result;
}

// ---- Delegate ----

ItemTemplateDelegate::ItemTemplateDelegate(TreeView* view)
    : QStyledItemDelegate(view), view_(view) {}

QSize ItemTemplateDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Without a template the style's own size stands; with one, only the height is replaced and
    // the width stays the style's.
    const ItemTemplate* itemTemplate = view_->templateFor(view_->adapter()->itemAt(index));
    if (itemTemplate)
        size.setHeight(itemTemplate->height());
    return size;
}

void ItemTemplateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    TreeAdapter* adapter = view_->adapter();
    const int item = adapter->itemAt(index);
    const ItemTemplate* itemTemplate = view_->templateFor(item);
    if (!itemTemplate) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Draws the item's background, selection and focus as the style would, but with the text
    // emptied so that only the cells below put text on the row.
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    option.widget->style()->drawControl(QStyle::CE_ItemViewItem, &background, painter,
                                        option.widget);

    const bool selected = option.state & QStyle::State_Selected;
    QRect area = option.rect.adjusted(4, 0, -4, 0);
    const auto& cells = itemTemplate->cells();
    // A stretching cell leaves room for the fixed-width cells after it.
    std::vector<int> fixedAfter(cells.size() + 1, 0);
    // Built from the end: for widths [stretch, 60, 40], fixedAfter is [100, 100, 40, 0], so a
    // stretching first cell in a 300-pixel area gets 300 - 100 = 200.
    for (size_t i = cells.size(); i-- > 0;)
        fixedAfter[i] = fixedAfter[i + 1] + (cells[i].stretch ? 0 : cells[i].width);
    // Font and pen changes are undone at the end, so the painter goes back to the caller as it
    // came.
    painter->save();
    // Stops once earlier cells have used up the row, so later cells are not drawn.
    for (size_t i = 0; i < cells.size() && area.width() > 0; ++i) {
        const auto& cell = cells[i];
        const QString text = adapter->itemText(item, cell.column);
        // An empty cell that sizes to its text would still take 8 pixels of padding; skipping it
        // keeps the next cell in place.
        if (text.isEmpty() && cell.width == 0 && !cell.stretch)
            continue;
        QFont font = option.font;
        font.setBold(cell.bold);
        painter->setFont(font);
        const QFontMetrics metrics(font);
        // Stretch: what remains minus the fixed widths after it, at least 0; fixed: its width;
        // otherwise the text's advance plus 8 pixels.
        int width = cell.stretch ? std::max(0, area.width() - fixedAfter[i + 1])
                    : cell.width ? cell.width
                                 : metrics.horizontalAdvance(text) + 8;
        width = std::min(width, area.width());
        const QRect cellRect(area.left(), area.top(), width, area.height());
        // An item that is not available (its file missing) is greyed, whatever its template says.
        const bool unavailable = !adapter->itemNote(item).isEmpty();
        // Selection wins over unavailability, which wins over the cell's own colour.
        QColor color = selected      ? option.palette.color(QPalette::HighlightedText)
                       : unavailable ? option.palette.color(QPalette::Disabled, QPalette::Text)
                       : cell.color.isValid() ? cell.color
                                              : option.palette.color(QPalette::Text);
        painter->setPen(color);
        const Qt::Alignment align =
            Qt::AlignVCenter | (cell.alignRight ? Qt::AlignRight : Qt::AlignLeft);
        // Leaves 4 pixels free at the right of each cell and elides the text to fit the width that
        // remains.
        painter->drawText(cellRect.adjusted(0, 0, -4, 0), align,
                          metrics.elidedText(text, Qt::ElideRight, cellRect.width() - 4));
        // The next cell starts where this one ends.
        area.setLeft(area.left() + width);
    }
    painter->restore();
}

// ---- TreeView ----

TreeView::TreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setUniformRowHeights(true); // keeps tens of thousands of items fast
    // Double-clicking does not expand by itself; activateItem does it, and only while
    // expandEnabled_ allows.
    setExpandsOnDoubleClick(false);
    setItemDelegate(new ItemTemplateDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { activateItem(adapter_->itemAt(index)); });
    auto flipped = [this](bool expanded) {
        return [this, expanded](const QModelIndex& index) {
            // Only a category folds: the view also reports rows of a model being rebuilt, whose
            // index may by then name an atlas, and an atlas must never open that way.
            const int item = adapter_->itemAt(index);
            // activateItem sets flippingByActivation_ while it flips a row and emits its own
            // itemActivated afterwards; returning here keeps that to a single signal.
            if (flippingByActivation_ || adapter_->firstChild(item) == noItem)
                return;
            emit itemActivated(item, expanded);
        };
    };
    connect(this, &QTreeView::expanded, this, flipped(true));
    connect(this, &QTreeView::collapsed, this, flipped(false));
}

void TreeView::bindAdapter(TreeAdapter* adapter) {
    // Drops only connections from the old adapter to this view, so a reset of the old adapter no
    // longer clears this view's template cache.
    if (adapter_)
        disconnect(adapter_, nullptr, this, nullptr);
    adapter_ = adapter;
    forgetTemplates(); // they were made for the other adapter's items
    // Taken before setModel, which installs a new selection model.
    QItemSelectionModel* oldSelection = selectionModel();
    setModel(adapter);
    delete oldSelection; // a view does not delete the selection model it no longer uses
    // Item ids may name other items after a reset, so cached templates are dropped first.
    connect(adapter, &QAbstractItemModel::modelAboutToBeReset, this, &TreeView::forgetTemplates);
    // The selection model is new on each bind, so this connection is made again each time.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!current.isValid())
                    return;
                emit itemSelected(adapter_->itemAt(current));
            });
}

void TreeView::setItemTemplate(std::optional<ItemTemplate> itemTemplate) {
    // Cached entries may point into the old default template, which the assignment below destroys.
    forgetTemplates();
    defaultTemplate_ = std::move(itemTemplate);
    // Lays the rows out again so that heights from the new template take effect.
    doItemsLayout();
}

int TreeView::hitTest(QPoint elementPoint) const {
    const QModelIndex index = indexAt(elementPoint);
    // Also 0 when no adapter is bound.
    return index.isValid() && adapter_ ? adapter_->itemAt(index) : 0;
}

void TreeView::selectItem(int item) {
    if (adapter_)
        setCurrentIndex(adapter_->indexOf(item));
}

void TreeView::activateItem(int item) {
    // Ids below 1, the root and noItem, are not items.
    if (!adapter_ || item <= 0)
        return;
    const QModelIndex index = adapter_->indexOf(item);
    bool nowExpanded = isExpanded(index);
    // Only an item with children is flipped, and only while expanding is enabled; otherwise the
    // signal reports the state the item already has.
    if (expandEnabled_ && adapter_->firstChild(item) != noItem) {
        flippingByActivation_ = true;
        setExpanded(index, !nowExpanded);
        flippingByActivation_ = false;
        nowExpanded = !nowExpanded;
    }
    emit itemActivated(item, nowExpanded);
}

const ItemTemplate* TreeView::templateFor(int item) {
    // The root and noItem are not cached; they get the default template, or null.
    if (item <= 0)
        return defaultTemplate_ ? &*defaultTemplate_ : nullptr;
    auto found = itemTemplates_.find(item);
    if (found != itemTemplates_.end())
        return found->second;
    // The chooser is asked once per item. Its answer, with null replaced by the default, is cached
    // until the next forgetTemplates, so the pointer it returns must stay valid until then.
    const ItemTemplate* chosen = chooser_ ? chooser_(item) : nullptr;
    if (!chosen)
        chosen = defaultTemplate_ ? &*defaultTemplate_ : nullptr;
    itemTemplates_.emplace(item, chosen);
    return chosen;
}

void TreeView::forgetTemplates() {
    itemTemplates_.clear();
}

void TreeView::setTemplateChooser(TemplateChooser chooser) {
    // The cached answers came from the old chooser.
    forgetTemplates();
    chooser_ = std::move(chooser);
    doItemsLayout();
}

void TreeView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeView::mouseReleaseEvent(event);
    // The event position is in viewport coordinates, the ones hitTest's indexAt expects.
    if (event->button() == Qt::RightButton) {
        emit rightClicked(event->position().toPoint());
    }
}

} // namespace ui
