#pragma once
// The atlas path editor: a small dialog that records where an atlas's PDF lives, opened from
// the path editor button or from the menu of an atlas in the catalogue tree.
#include "data/sqlite_database.h"
#include "ui/resources.h"

#include <QPoint>

#include <functional>
#include <string>

namespace catalogue {

class PathEditor {
public:
    PathEditor(const ui::ResourceSource& resources, data::SqliteDatabase& database);

    // A right-button click on a catalogue item: remembers the atlas `atlasId` (empty for a
    // category) and pops up the menu of an atlas at `screenPoint`; a category shows no menu.
    void onRightClick(const std::string& atlasId, QPoint screenPoint, QWidget* owner);
    // Shows the dialog modally, with the id of the atlas last right-clicked.
    void openPathEditor();
    const std::string& lastClickedAtlasId() const { return lastClickedAtlasId_; }
    // Called when a path was saved, so that it takes effect at once.
    void setOnSaved(std::function<void(const std::string& id, const std::string& path)> onSaved) {
        onSaved_ = std::move(onSaved);
    }

private:
    void choosePdf(QWidget* dialog);
    void saveAtlasPath(QWidget* dialog);

    const ui::ResourceSource& resources_;
    data::SqliteDatabase& database_;
    std::string lastClickedAtlasId_;
    std::function<void(const std::string&, const std::string&)> onSaved_;
};

} // namespace catalogue
