/*
 * Adds the common zoom and find keys to the window as shortcuts, each calling straight into the
 * viewer. Each Key pairs a key sequence with an action, and one loop turns the table into
 * shortcuts.
 */
#include "app/viewer_keys.h"

#include "viewer/atlas_viewer.h"

#include <QKeySequence>
#include <QShortcut>

#include <functional>

namespace app {

void attachViewerKeys(QWidget* window, viewer::AtlasViewer& viewer) {
    struct Key {
        QKeySequence keys;
        std::function<void()> action;
    };
    // The lambdas capture a pointer to the viewer, which must outlive the window's shortcuts.
    viewer::AtlasViewer* shown = &viewer;
    const Key keys[] = {
        // Ctrl++ as the main keyboard gives it (Shift and =, reported as + with Shift) and as
        // the keypad gives it; Ctrl+= too, as other viewers take it.
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), [shown] { shown->stepZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), [shown] { shown->stepZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Equal), [shown] { shown->stepZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Plus), [shown] { shown->stepZoom(1); }},
        {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)),
         [shown] { shown->stepZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), [shown] { shown->stepZoom(-1); }},
        {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)),
         [shown] { shown->stepZoom(-1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_0), [shown] { shown->setFit(viewer::FitMode::Page); }},
        {QKeySequence(Qt::CTRL | Qt::Key_1), [shown] { shown->setZoom(1); }},
        {QKeySequence(Qt::CTRL | Qt::Key_2), [shown] { shown->setFit(viewer::FitMode::Width); }},
        {QKeySequence(Qt::CTRL | Qt::Key_F), [shown] { shown->findBar().open(); }},
        {QKeySequence(Qt::Key_F3), [shown] { shown->findBar().findNext(1); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), [shown] { shown->findBar().findNext(-1); }},
    };
    for (const Key& key : keys) {
        // With the window as parent, each shortcut goes with the window. By default it fires only
        // while that window is active.
        auto* shortcut = new QShortcut(key.keys, window); // owned by the window
        // The window as context drops the connection when the window is destroyed.
        QObject::connect(shortcut, &QShortcut::activated, window, key.action);
    }
}

} // namespace app
