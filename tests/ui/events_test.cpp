#include "ui/events.h"
#include "ui/widgets.h"

#include <QObject>
#include <gtest/gtest.h>

#include <vector>

using ui::Event;
using ui::EventCode;

TEST(EventChain, RunsLastAttachedFirstAndStopsWhenHandled) {
    QObject element;
    std::vector<int> order;
    ui::attachHandler(&element, EventCode::ButtonClick, [&](Event&) { order.push_back(1); });
    ui::attachHandler(&element, EventCode::ButtonClick, [&](Event& e) {
        order.push_back(2);
        e.handled = true;
    });
    ui::attachHandler(&element, EventCode::ButtonClick, [&](Event&) { order.push_back(3); });
    ui::attachHandler(&element, EventCode::TreeSelect, [&](Event&) { order.push_back(99); });

    EXPECT_TRUE(ui::raiseEvent(&element, EventCode::ButtonClick));
    EXPECT_EQ(order, (std::vector<int>{3, 2}));

    order.clear();
    EXPECT_FALSE(ui::raiseEvent(&element, EventCode::MenuSelect)); // nothing attached
    EXPECT_TRUE(order.empty());
}

TEST(EventChain, HandlerAttachedDuringARunWaitsForTheNextEvent) {
    QObject element;
    int late = 0;
    ui::attachHandler(&element, EventCode::ButtonClick, [&](Event&) {
        ui::attachHandler(&element, EventCode::ButtonClick, [&](Event&) { ++late; });
    });
    ui::raiseEvent(&element, EventCode::ButtonClick);
    EXPECT_EQ(late, 0);
    ui::raiseEvent(&element, EventCode::ButtonClick);
    EXPECT_EQ(late, 1);
}

TEST(CheckButton, HandlersSeeTheStateFromBeforeTheClickAndTheFlipComesLast) {
    ui::Button button;
    button.setCheckable(true);
    std::vector<bool> seen;
    ui::attachHandler(&button, EventCode::ButtonClick,
                      [&](Event&) { seen.push_back(button.isChecked()); });
    button.click();
    button.click();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(button.isChecked());
}

TEST(CheckButton, AHandledClickDoesNotFlip) {
    ui::Button button;
    button.setCheckable(true);
    ui::attachHandler(&button, EventCode::ButtonClick, [](Event& e) { e.handled = true; });
    button.click();
    EXPECT_FALSE(button.isChecked());
}
