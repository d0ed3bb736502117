#include "ui/common_dialog.h"

#include <gtest/gtest.h>

// The file dialogs' filters: description|pattern pairs become the toolkit's form, a description
// that shows its patterns already is not given them twice.
TEST(DialogFilter, PairsBecomeTheToolkitsFiltersOnce) {
    struct Case {
        const char* pairs;
        const char* shown;
    };
    for (const Case& c :
         {Case{"PDF文件(*.pdf)|*.pdf", "PDF文件(*.pdf)"}, Case{"PDF文件|*.pdf", "PDF文件 (*.pdf)"},
          Case{"PDF文件(*.pdf)|*.pdf|所有文件|*", "PDF文件(*.pdf);;所有文件 (*)"}, Case{"", ""}})
        EXPECT_EQ(ui::dialogFilter(c.pairs), c.shown) << c.pairs;
}
