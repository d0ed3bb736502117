#pragma once
// Telling that an atlas is no longer in force: beside the status line while its entry is
// selected, over the page while it is open; each with a link that opens the atlas in force
// instead.
#include "catalogue/catalogue_model.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>

namespace app {

class StandingNotices {
public:
    // `openCode` opens the atlas of a code, as a link asks.
    StandingNotices(QWidget* mainWindow, std::function<void(const std::string& code)> openCode);

    // The status line speaks of `atlas` now: its link shows when it is replaced; null or an
    // atlas in force: none.
    void showStatusLink(const catalogue::CatalogueEntry* atlas);
    void hideStatusLink() { showStatusLink(nullptr); }
    // The atlas open now (null: one the catalogue does not know).
    void showOpenAtlas(const catalogue::CatalogueEntry* atlas);

private:
    QPointer<QLabel> statusLink_;
    QPointer<QLabel> banner_;
};

// The status line's text when an atlas is selected: what is known of its standing first.
std::string withStanding(const catalogue::CatalogueEntry& atlas, const std::string& status);

} // namespace app
