#include "bookmarks/bookmark_store.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fstream>

using namespace bookmarks;

namespace {

const Bookmark beams{"16G101-1", "/atlases/16G101-1.pdf", 5, "梁上部纵筋\t见第\\7页\n注意",
                     "2026-12-13"};
const Bookmark stairs{"16G101-2", "/atlases/16G101-2.pdf", 12, "", "2026-12-12"};
const Bookmark loose{"", "/home/me/drawing.pdf", 2, "no code", "2026-12-11"};

} // namespace

// One bookmark a page: marking a page again changes its note and brings it first; a page is
// told by the atlas's code where there is one (the file may have moved), else by the file.
TEST(BookmarkList, OneBookmarkAPageNewestFirst) {
    std::vector<Bookmark> list;
    putBookmark(list, stairs);
    putBookmark(list, beams);
    putBookmark(list, loose);
    Bookmark moved = stairs;
    moved.atlasFile = "/elsewhere/16G101-2.pdf";
    moved.note = "楼梯";
    putBookmark(list, moved);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], moved);
    EXPECT_EQ(list[1], loose);
    EXPECT_EQ(list[2], beams);
    Bookmark otherPage = beams;
    otherPage.page = 6;
    EXPECT_FALSE(removeBookmark(list, otherPage));
    EXPECT_TRUE(removeBookmark(list, beams));
    EXPECT_EQ(list.size(), 2u);
}

// Written to a file and read back, notes with tabs, line ends and backslashes come back as they
// were; a file that is not a bookmark file is refused, lines that cannot be read are skipped;
// merged, a page already marked keeps its own note.
TEST(BookmarkList, SharedAsAFile) {
    const std::vector<Bookmark> list{beams, stairs, loose};
    const auto back = readBookmarksText(bookmarksText(list));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    EXPECT_FALSE(readBookmarksText("id,page\n1,2\n"));
    const auto partly = readBookmarksText(
        std::string("Folivane书签 1\n") + "16G101-1\t/a.pdf\tzwei\t2026-12-13\tx\n" +
        "\t\t3\t2026-12-13\tno atlas\n" + "16G101-3\t/b.pdf\t4\t2026-12-13\tkept\r\n");
    ASSERT_TRUE(partly);
    ASSERT_EQ(partly->size(), 1u);
    EXPECT_EQ((*partly)[0].note, "kept");
    std::vector<Bookmark> mine{beams};
    Bookmark theirs = beams;
    theirs.note = "their note";
    EXPECT_EQ(mergeBookmarks(mine, {theirs, stairs}), 1);
    EXPECT_EQ(mine, (std::vector<Bookmark>{beams, stairs}));
}

// Kept in a database of their own: a restart finds them as they were; a damaged file is told,
// and leaves an empty list.
TEST(BookmarkStore, SurvivesARestartAndTellsADamagedFile) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/data/folivane/bookmarks.db";
    {
        BookmarkStore store(path);
        EXPECT_EQ(store.problem(), "");
        store.put(stairs);
        store.put(beams);
        store.put(loose);
        EXPECT_TRUE(store.remove(loose));
        EXPECT_TRUE(store.sync());
    }
    {
        BookmarkStore again(path);
        EXPECT_EQ(again.list(), (std::vector<Bookmark>{beams, stairs}));
        EXPECT_EQ(again.merge({loose, beams}), 1);
        EXPECT_TRUE(again.sync());
    }
    EXPECT_EQ(BookmarkStore(path).list().size(), 3u);

    const std::string damaged = folder.path().toStdString() + "/damaged.db";
    std::ofstream(damaged) << "not a database at all, only some words in a file";
    BookmarkStore broken(damaged);
    EXPECT_TRUE(broken.list().empty());
    EXPECT_EQ(broken.problem().rfind("书签文件无法读取：", 0), 0u) << broken.problem();
}
