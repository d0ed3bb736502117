#pragma once
// A two-dimensional table of texts indexed (row, column) from 1. Row 1 holds the column names;
// data rows follow. An empty result is a grid without cells.
#include <string>
#include <vector>

namespace data {

class TextGrid {
public:
    TextGrid() = default;
    TextGrid(int rows, int columns)
        : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows) * columns) {}
    // Takes `cells` row by row; they must number rows * columns.
    TextGrid(int rows, int columns, std::vector<std::string>&& cells)
        : rows_(rows), columns_(columns), cells_(std::move(cells)) {
        cells_.resize(static_cast<size_t>(rows) * columns);
    }

    int rows() const { return rows_; }
    int columns() const { return columns_; }
    size_t cellCount() const { return cells_.size(); }
    bool empty() const { return cells_.empty(); }
    void clear() { *this = TextGrid(); }

    // Cells outside the grid read as empty text.
    const std::string& cell(int row, int column) const {
        static const std::string none;
        if (row < 1 || row > rows_ || column < 1 || column > columns_)
            return none;
        return cells_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
    }
    std::string& at(int row, int column) {
        return cells_[static_cast<size_t>(row - 1) * columns_ + (column - 1)];
    }

private:
    int rows_ = 0;
    int columns_ = 0;
    std::vector<std::string> cells_;
};

} // namespace data
