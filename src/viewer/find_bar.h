#pragma once
// The find bar over the page: its box, its count and buttons, the finder behind it, the hits
// marked on the page and the current one distinctly. The viewer shows the hits it is asked to.
#include "pdf/pdf_library.h"
#include "viewer/text_finder.h"
#include "viewer/view_state.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPainter;
class QPointF;
class QWidget;

namespace viewer {

class FindBar {
public:
    struct Hooks {
        std::function<int()> pageToStartFrom;                // the page being read
        std::function<void(const TextFinder::Hit&)> showHit; // turn to it and bring it into view
        std::function<void()> repaint;                       // the page's marks changed
        std::function<void()> closed;                        // the page takes the focus again
    };
    FindBar(QWidget* mainWindow, pdf::PdfLibrary& pdf, Hooks hooks);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Opens with its box focused; the words in the box are searched if they are new.
    void open();
    void close();
    bool isOpen() const;
    // Searches for `text` (shown in the box) from the page being read.
    void find(const std::string& text);
    // `direction` > 0: the next hit, < 0: the previous, across pages and round.
    void findNext(int direction);
    // A new atlas is loaded: the same words are searched in it, or the finder gets ready.
    void documentChanged();

    std::optional<TextFinder::Hit> currentHit() const { return currentHit_; }
    // The first box of the current hit when it is on `page` and known.
    std::optional<Rect> currentHitBox(int page) const;
    // Whether a query is long enough to zoom in to its hits (not a single letter being typed).
    bool queryIsWords() const;
    // Marks the hits on `page`, whose top-left corner is at `corner`, `toLogical` logical pixels
    // a point.
    void paintHits(QPainter& painter, int page, QPointF corner, double toLogical) const;
    TextFinder& finder() { return *finder_; }

private:
    void progress();
    void showCount();
    void goTo(const TextFinder::Hit& hit);

    Hooks hooks_;
    std::unique_ptr<TextFinder> finder_;
    QWidget* bar_;
    QLineEdit* box_;
    QLabel* count_;
    std::optional<TextFinder::Hit> currentHit_;
    std::atomic<bool> progressPending_{false};
    // Queued calls from the finder's thread and the box's signals end with this object.
    std::unique_ptr<QObject> context_ = std::make_unique<QObject>();
};

} // namespace viewer
