#include "viewer/find_bar.h"

#include "ui/element_ids.h"
#include "ui/key_hook.h"
#include "ui/resources.h"
#include "ui/ui_text.h"
#include "ui/widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace viewer {

FindBar::FindBar(QWidget* mainWindow, pdf::PdfLibrary& pdf, Hooks hooks)
    : hooks_(std::move(hooks)), finder_(std::make_unique<TextFinder>(pdf)),
      bar_(ui::elementById(mainWindow, ids::findBar)),
      box_(ui::elementAs<QLineEdit>(mainWindow, ids::findBox)),
      count_(ui::elementAs<QLabel>(mainWindow, ids::findCount)) {
    // From the finder's thread: taken up on the window's, once however many reports came.
    finder_->setOnProgress([this] {
        if (!progressPending_.exchange(true))
            QMetaObject::invokeMethod(
                context_.get(), [this] { progress(); }, Qt::QueuedConnection);
    });
    if (box_) {
        box_->setProperty(ui::keepsItsKeysProperty, true); // Enter finds, turns no page
        // Enter and Shift+Enter go to the next and previous hit; Esc closes the bar.
        ui::onKeyPress(box_, [this](int key, Qt::KeyboardModifiers modifiers) {
            if (key == Qt::Key_Escape)
                close();
            else if (key == Qt::Key_Return || key == Qt::Key_Enter)
                findNext(modifiers & Qt::ShiftModifier ? -1 : 1);
            else
                return false;
            return true;
        });
        QObject::connect(box_, &QLineEdit::textEdited, context_.get(),
                         [this](const QString& text) { find(ui::fromUiText(text)); });
    }
    ui::onClick(mainWindow, ids::findPreviousButton, [this] { findNext(-1); });
    ui::onClick(mainWindow, ids::findNextButton, [this] { findNext(1); });
    ui::onClick(mainWindow, ids::findCloseButton, [this] { close(); });
}

FindBar::~FindBar() {
    finder_.reset(); // its thread stops before what it reports to goes
    context_.reset();
}

bool FindBar::isOpen() const {
    return bar_ && !bar_->isHidden();
}

void FindBar::open() {
    if (!bar_ || !box_)
        return;
    bar_->show();
    box_->setFocus(Qt::ShortcutFocusReason);
    box_->selectAll();
    if (!box_->text().isEmpty() && finder_->query() != ui::fromUiText(box_->text()))
        find(ui::fromUiText(box_->text()));
}

void FindBar::close() {
    if (bar_)
        bar_->hide();
    finder_->stop();
    currentHit_.reset();
    if (count_)
        count_->clear();
    if (hooks_.closed)
        hooks_.closed();
}

void FindBar::documentChanged() {
    currentHit_.reset();
    if (isOpen())
        finder_->start(finder_->query(), 1); // the same words in the new atlas
    else
        finder_->prepare(); // ready before the reader asks
}

void FindBar::find(const std::string& text) {
    currentHit_.reset();
    if (box_ && ui::fromUiText(box_->text()) != text)
        ui::setEditText(box_, text);
    finder_->start(text, hooks_.pageToStartFrom());
    showCount();
    hooks_.repaint();
}

void FindBar::findNext(int direction) {
    const auto hits = finder_->hits();
    if (hits.empty())
        return;
    auto next = hits.begin();
    if (currentHit_) {
        auto at = std::find(hits.begin(), hits.end(), *currentHit_);
        if (at == hits.end())
            at = std::lower_bound(hits.begin(), hits.end(), *currentHit_);
        if (direction > 0)
            next = at == hits.end() || std::next(at) == hits.end() ? hits.begin() : std::next(at);
        else
            next = at == hits.begin() ? std::prev(hits.end()) : std::prev(at);
    } else {
        // The first hit on or after the page being read.
        next = std::lower_bound(hits.begin(), hits.end(),
                                TextFinder::Hit{hooks_.pageToStartFrom(), 0});
        if (next == hits.end())
            next = hits.begin();
    }
    goTo(*next);
}

void FindBar::goTo(const TextFinder::Hit& hit) {
    currentHit_ = hit;
    hooks_.showHit(hit);
    showCount();
}

void FindBar::progress() {
    progressPending_ = false;
    if (!currentHit_ && !finder_->hits().empty())
        findNext(1); // the first hit is shown as soon as it is known
    showCount();
    hooks_.repaint();
}

std::optional<Rect> FindBar::currentHitBox(int page) const {
    if (!currentHit_ || currentHit_->page != page)
        return std::nullopt;
    const auto onPage = finder_->hitsOn(page);
    if (currentHit_->index >= static_cast<int>(onPage.size()) ||
        onPage[static_cast<size_t>(currentHit_->index)].empty())
        return std::nullopt;
    return onPage[static_cast<size_t>(currentHit_->index)].front();
}

bool FindBar::queryIsWords() const {
    return foldQuery(finder_->query()).size() >= 2;
}

void FindBar::showCount() {
    if (!count_)
        return;
    const auto hits = finder_->hits();
    const bool finished = finder_->finished();
    std::string text;
    if (foldQuery(finder_->query()).empty())
        text.clear();
    else if (hits.empty())
        text = finished ? "没有找到" : "正在查找…";
    else {
        int at = 0;
        if (currentHit_)
            if (const auto found = std::find(hits.begin(), hits.end(), *currentHit_);
                found != hits.end())
                at = static_cast<int>(found - hits.begin()) + 1;
        text = "第 " + std::to_string(at) + " / " + std::to_string(hits.size()) + " 处" +
               (finished ? "" : " …");
    }
    ui::setShapeText(count_, text);
}

void FindBar::paintHits(QPainter& painter, int page, QPointF corner, double toLogical) const {
    if (!isOpen())
        return;
    const auto hits = finder_->hitsOn(page);
    for (int i = 0; i < static_cast<int>(hits.size()); ++i) {
        const bool current = currentHit_ && currentHit_->page == page && currentHit_->index == i;
        for (const Rect& box : hits[static_cast<size_t>(i)]) {
            const QRectF marked(corner.x() + box.x * toLogical - 1,
                                corner.y() + box.y * toLogical - 1, box.width * toLogical + 2,
                                box.height * toLogical + 2);
            painter.fillRect(marked, current ? QColor(255, 120, 0, 110) : QColor(255, 214, 0, 100));
            if (current) {
                painter.setPen(QPen(QColor(220, 80, 0), 1.5));
                painter.drawRect(marked);
            }
        }
    }
}

} // namespace viewer
