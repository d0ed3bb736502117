#include "app/build_settings.h"
#include "app/compiled_resources.h"
#include "ui/resources.h"
#include "ui/tree_view.h"
#include "ui/widgets.h"

#include "ui/page_canvas.h"
#include <QDialog>
#include <QFrame>
#include <QLabel>

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

enum class Kind { Tree, Edit, Page, Button, CheckButton, Text, Panel, Choice };

bool isKind(QWidget* w, Kind kind) {
    switch (kind) {
    case Kind::Tree:
        return qobject_cast<ui::TreeView*>(w);
    case Kind::Edit:
        return qobject_cast<QLineEdit*>(w);
    case Kind::Page:
        return qobject_cast<ui::PageCanvas*>(w);
    case Kind::Choice:
        return qobject_cast<QComboBox*>(w);
    case Kind::Button:
        return qobject_cast<ui::Button*>(w) && !static_cast<ui::Button*>(w)->isCheckable();
    case Kind::CheckButton:
        return qobject_cast<ui::Button*>(w) && static_cast<ui::Button*>(w)->isCheckable();
    case Kind::Text:
        return qobject_cast<QLabel*>(w);
    case Kind::Panel:
        return w && !qobject_cast<QAbstractButton*>(w) && !qobject_cast<QLabel*>(w);
    }
    return false;
}

struct LayoutIds {
    const char* layout;
    std::vector<std::pair<int, Kind>> elements;
};

const std::vector<LayoutIds>& expectedLayouts() {
    static const std::vector<LayoutIds> layouts = {
        {"main.xml",
         {{1, Kind::Tree},         {2, Kind::Edit},    {3, Kind::Edit},         {4, Kind::Page},
          {5, Kind::Button},       {6, Kind::Text},    {7, Kind::Button},       {8, Kind::Button},
          {10, Kind::Button},      {11, Kind::Button}, {12, Kind::Button},      {13, Kind::Text},
          {17, Kind::Text},        {21, Kind::Panel},  {22, Kind::Button},      {23, Kind::Panel},
          {24, Kind::Panel},       {25, Kind::Button}, {26, Kind::CheckButton}, {27, Kind::Panel},
          {28, Kind::Tree},        {29, Kind::Button}, {30, Kind::Button},      {31, Kind::Button},
          {32, Kind::CheckButton}, {37, Kind::Button}, {38, Kind::Choice}}},
        {"about.xml", {{14, Kind::Text}, {15, Kind::Button}, {20, Kind::Button}}},
        {"bookedit.xml",
         {{33, Kind::Edit}, {34, Kind::Edit}, {35, Kind::Button}, {36, Kind::Button}}},
        {"config.xml", {}},
    };
    return layouts;
}

const std::string password = build::builtInPassword;

class EveryMode : public ::testing::TestWithParam<ui::ResourceMode> {
protected:
    std::unique_ptr<ui::ResourceSource> source() {
        std::string folder = FOLIVANE_SOURCE_DIR "/resources";
        if (GetParam() == ui::ResourceMode::ArchiveFile) {
            std::filesystem::copy_file(FOLIVANE_BINARY_DIR "/folivane-resources.zip",
                                       std::filesystem::path(dir.path().toStdString()) /
                                           "Folivane.zip");
            folder = dir.path().toStdString();
        }
        return std::make_unique<ui::ResourceSource>(GetParam(), compiledResourceArchive(), password,
                                                    folder);
    }
    QTemporaryDir dir;
};

} // namespace

TEST_P(EveryMode, EveryLayoutLoadsWithItsElementIdsAndKinds) {
    auto resources = source();
    EXPECT_TRUE(ui::loadToolkitResources(*resources));
    for (const auto& expected : expectedLayouts()) {
        SCOPED_TRACE(expected.layout);
        std::unique_ptr<QWidget> window(ui::loadLayout(*resources, expected.layout));
        ASSERT_TRUE(window);
        if (std::string(expected.layout) != "main.xml") {
            EXPECT_TRUE(qobject_cast<QDialog*>(window.get()));
        }
        for (const auto& [id, kind] : expected.elements) {
            SCOPED_TRACE(id);
            EXPECT_TRUE(isKind(ui::elementById(window.get(), id), kind));
        }
    }
    for (const char* name : {"tree-gourp.xml", "tree-content.xml", "outline.xml"}) {
        SCOPED_TRACE(name);
        const auto xml = resources->read(name);
        ASSERT_TRUE(xml);
        EXPECT_TRUE(ui::ItemTemplate::fromXml(*xml));
    }
    EXPECT_FALSE(resources->read("no-such-entry.xml"));
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode,
                         ::testing::Values(ui::ResourceMode::LooseFiles,
                                           ui::ResourceMode::CompiledIn,
                                           ui::ResourceMode::ArchiveFile));

TEST(ResourceArchive, EntriesAreEncryptedAndNeedThePassword) {
    const auto bytes = compiledResourceArchive();
    const std::string raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_EQ(raw.find("elementId"), std::string::npos) << "layout text stored in the clear";

    auto wrong = ui::ResourceArchive::fromMemory(bytes, "0123456789abcdef");
    ASSERT_TRUE(wrong);
    auto none = ui::ResourceArchive::fromMemory(bytes, "");
    ASSERT_TRUE(none);
    auto right = ui::ResourceArchive::fromMemory(bytes, password);
    ASSERT_TRUE(right);
    const auto names = right->entryNames();
    EXPECT_GE(names.size(), 9u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(wrong->read(name));
        EXPECT_FALSE(none->read(name));
        EXPECT_TRUE(right->read(name));
    }
}

TEST(ResourceArchive, BytesThatAreNoArchiveGiveNothing) {
    const std::string junk = "PK\x03\x04 this is not really a zip archive";
    EXPECT_FALSE(ui::ResourceArchive::fromMemory(
        std::as_bytes(std::span<const char>(junk.data(), junk.size())), password));
    ui::ResourceSource missingFile(ui::ResourceMode::ArchiveFile, {}, password, "/nonexistent");
    EXPECT_FALSE(missingFile.read("main.xml"));
    EXPECT_FALSE(ui::loadLayout(missingFile, "main.xml"));
}
