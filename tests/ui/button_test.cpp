#include "ui/widgets.h"

#include <QObject>
#include <gtest/gtest.h>

#include <vector>

TEST(CheckButton, ReceiversSeeTheStateFromBeforeTheClickAndTheFlipComesLast) {
    ui::Button button;
    button.setCheckable(true);
    std::vector<bool> seen;
    QObject::connect(&button, &ui::Button::clickedBeforeFlip,
                     [&] { seen.push_back(button.isChecked()); });
    button.click();
    button.click();
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_FALSE(button.isChecked());
}

TEST(CheckButton, APlainButtonTellsEveryClickAndStaysUnchecked) {
    ui::Button button;
    int clicks = 0;
    QObject::connect(&button, &ui::Button::clickedBeforeFlip, [&] { ++clicks; });
    button.click();
    button.click();
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button.isChecked());
}
