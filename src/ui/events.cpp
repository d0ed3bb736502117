#include "ui/events.h"

#include <map>
#include <vector>

namespace ui {
namespace {

// Lives as a child of the element, so the chains die with it.
class HandlerTable : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    std::map<EventCode, std::vector<Handler>> chains;
};

HandlerTable* tableOf(QObject* element, bool create) {
    auto* table = element->findChild<HandlerTable*>(QString(), Qt::FindDirectChildrenOnly);
    if (!table && create)
        table = new HandlerTable(element);
    return table;
}

} // namespace

void attachHandler(QObject* element, EventCode code, Handler handler) {
    if (!element || !handler)
        return;
    tableOf(element, true)->chains[code].push_back(std::move(handler));
}

bool raiseEvent(QObject* element, Event& event) {
    if (!element)
        return false;
    HandlerTable* table = tableOf(element, false);
    if (!table)
        return false;
    auto found = table->chains.find(event.code);
    if (found == table->chains.end())
        return false;
    // Copy: a handler may attach further handlers while the chain runs.
    const std::vector<Handler> chain = found->second;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        (*it)(event);
        if (event.handled)
            break;
    }
    return event.handled;
}

bool raiseEvent(QObject* element, EventCode code) {
    Event event{code};
    return raiseEvent(element, event);
}

} // namespace ui

#include "events.moc"
