#pragma once
// Event codes and handler chains of the toolkit layer.
//
// Handlers of one event on one element run from the last attached to the first; a handler that
// sets `handled` ends the run. The toolkit's own reaction (a check button's flip) is attached when
// the element is made, so it runs after every handler the program attaches.
#include <QObject>
#include <QPoint>

#include <functional>

namespace ui {

enum class EventCode : int {
    ButtonClick = 34,
    RightButtonUp = 13,
    TemplateCreate = 121,
    TemplateCreated = 122,
    TemplateDestroy = 123,
    TemplateAdjust = 124,
    TreeSelect = 126,
    TreeExpand = 127,
    MenuSelect = 28685,
};

class ItemTemplate;

// What a tree hands to handlers of the template events: the item and the template it will use.
struct TemplateRecord {
    int itemId = 0;
    const ItemTemplate* itemTemplate = nullptr;
};

struct Event {
    explicit Event(EventCode eventCode) : code(eventCode) {}
    EventCode code;
    int itemId = 0;                   // tree events
    bool expanded = false;            // TreeExpand: the new expand state
    QPoint point;                     // RightButtonUp: point in element coordinates
    int menuItemId = 0;               // MenuSelect
    TemplateRecord* record = nullptr; // the Template... events
    bool handled = false;
};

using Handler = std::function<void(Event&)>;

// Attaches a handler to an event of an element (or window).
void attachHandler(QObject* element, EventCode code, Handler handler);

// Runs the handler chain of the element for the event; returns whether a handler marked it handled.
bool raiseEvent(QObject* element, Event& event);
bool raiseEvent(QObject* element, EventCode code);

} // namespace ui
