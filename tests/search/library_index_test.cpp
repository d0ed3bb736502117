#include "fixtures/fixtures.h"
#include "search/library_index.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string indexer = FOLIVANE_BINARY_DIR "/bin/folivane-indexer";

// Runs the indexer on `files` (path, code, title); its output.
std::string runIndexer(const std::string& index, const std::vector<std::string>& files,
                       const std::string& listName = "list") {
    const std::string list = index + "." + listName;
    std::filesystem::create_directories(std::filesystem::path(index).parent_path());
    {
        std::ofstream out(list);
        for (const std::string& file : files)
            out << file << "\t" << std::filesystem::path(file).stem().string() << "\t图集\n";
    }
    std::string output;
    FILE* pipe = popen(("'" + indexer + "' '" + index + "' < '" + list + "'").c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pipe)
        pclose(pipe);
    return output;
}

// A PDF of one page with lines and no text: a scan as far as searching goes.
void writeDrawingOnly(const std::string& path) {
    const std::string content = "0 0 0 RG 2 w 50 50 m 500 700 l S";
    std::string pdf = "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                      "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                      "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 595 842]/Contents 4 0 R>>"
                      "endobj\n4 0 obj<</Length " +
                      std::to_string(content.size()) + ">>stream\n" + content +
                      "\nendstream endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf;
}

} // namespace

TEST(IndexTerms, PairsOfFoldedCharacters) {
    EXPECT_EQ(search::pairTerms("锚固长度"), "锚固 固长 长度");
    EXPECT_EQ(search::pairTerms("16G101-1"), "16 6g g1 10 01 11");
    EXPECT_EQ(search::pairTerms("Ｌａｐ，splice"), "la ap ps sp pl li ic ce");
    EXPECT_EQ(search::pairTerms("一"), "");
    EXPECT_EQ(search::phraseQuery("锚固"), "\"锚固\"");
    EXPECT_EQ(search::phraseQuery("锚"), std::nullopt);
    EXPECT_EQ(search::snippet("钢筋锚固长度按本图集第2页的规定执行。", "锚固长度", 3),
              "钢筋【锚固长度】按本图…");
    EXPECT_EQ(search::snippet("钢筋锚固长度按本图集", "长度", 2), "…锚固【长度】按本…");
}

struct Library : ::testing::Test {
    void SetUp() override {
        folder = dir.path().toStdString();
        index = folder + "/cache/folivane/fulltext.db";
        for (const char* code : {"16G101-1", "05R502", "06K503"})
            ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/" + code + ".pdf", code, 3));
        writeDrawingOnly(folder + "/scan.pdf");
        files = {folder + "/16G101-1.pdf", folder + "/05R502.pdf", folder + "/06K503.pdf",
                 folder + "/scan.pdf"};
    }
    QTemporaryDir dir;
    std::string folder, index;
    std::vector<std::string> files;
};

TEST_F(Library, TwoCharacterWordsAreFoundAndScansReported) {
    EXPECT_NE(runIndexer(index, files).find("done 4"), std::string::npos);
    search::LibraryIndex library;
    ASSERT_TRUE(library.open(index));
    const auto results = library.find("锚固"); // a two-character word
    ASSERT_EQ(results.atlases.size(), 3u);
    EXPECT_EQ(results.atlases[0].atlas.code, "05R502"); // ordered by code
    ASSERT_EQ(results.atlases[0].pages.size(), 4u);     // the contents and every sheet's notes
    EXPECT_EQ(results.atlases[0].pages[0].page, 2);
    EXPECT_NE(results.atlases[0].pages[1].snippet.find("【锚固】"), std::string::npos);
    EXPECT_EQ(library.find("锚固长度").atlases[0].pages.size(), 3u); // the sheets only
    ASSERT_EQ(results.scans.size(), 1u);
    EXPECT_EQ(results.scans[0].path, folder + "/scan.pdf");
    EXPECT_TRUE(library.find("锚固长度按本图集第").atlases.size() == 3u); // a longer phrase
    EXPECT_TRUE(library.find("长锚").atlases.empty());                    // not in the text
    EXPECT_TRUE(library.find("锚").atlases.empty());                      // one character
}

TEST_F(Library, OnlyChangedFilesAreReadAgain) {
    runIndexer(index, files);
    const auto hashBefore = search::fileHash(folder + "/06K503.pdf");
    // A file touched but unchanged keeps its pages; a changed one gets its new text.
    std::filesystem::last_write_time(folder + "/16G101-1.pdf",
                                     std::filesystem::file_time_type::clock::now() +
                                         std::chrono::hours(1));
    ASSERT_TRUE(fixtures::writeAtlasPdf(folder + "/06K503.pdf", "99Z999", 5));
    ASSERT_NE(search::fileHash(folder + "/06K503.pdf"), hashBefore);
    runIndexer(index, files);
    search::LibraryIndex library;
    ASSERT_TRUE(library.open(index));
    EXPECT_EQ(library.find("99Z999").atlases.size(), 1u);
    const auto hits = library.find("锚固长度");
    ASSERT_EQ(hits.atlases.size(), 3u);
    for (const auto& atlas : hits.atlases) {
        if (atlas.atlas.path == folder + "/06K503.pdf") {
            EXPECT_EQ(atlas.pages.size(), 5u); // the new file's five sheets
        }
    }
    EXPECT_EQ(library.indexedFiles(), 4);
}

// An indexer killed half-way leaves every file it finished; the next run goes on.
TEST_F(Library, AKilledIndexerIsResumed) {
    std::vector<std::string> many = files;
    for (int i = 0; i < 30; ++i) {
        const std::string copy = folder + "/copy" + std::to_string(i) + ".pdf";
        std::filesystem::copy_file(files[i % 3], copy);
        many.push_back(copy);
    }
    const std::string list = index + ".list";
    std::filesystem::create_directories(std::filesystem::path(index).parent_path());
    {
        std::ofstream out(list);
        for (const std::string& file : many)
            out << file << "\tX\t图集\n";
    }
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        freopen(list.c_str(), "r", stdin);
        execl(indexer.c_str(), indexer.c_str(), index.c_str(), nullptr);
        _exit(127);
    }
    close(output[1]);
    FILE* progress = fdopen(output[0], "r");
    char line[128];
    int seen = 0;
    while (seen < 3 && fgets(line, sizeof line, progress))
        ++seen; // three files done, then the kill
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    fclose(progress);
    ASSERT_EQ(seen, 3);
    {
        search::LibraryIndex library;
        ASSERT_TRUE(library.open(index));
        const int before = library.indexedFiles();
        EXPECT_GE(before, 3);
        EXPECT_LT(before, static_cast<int>(many.size()));
    }
    EXPECT_NE(runIndexer(index, many).find("done " + std::to_string(many.size())),
              std::string::npos);
}

// Two programs' indexers on one index: one waits for the other, and every file of both lists
// is in the index afterwards, none reported failed.
TEST_F(Library, TwoIndexersAtOnceLeaveEveryFileIndexed) {
    std::vector<std::string> first, second;
    for (int i = 0; i < 12; ++i) {
        const std::string copy = folder + "/copy" + std::to_string(i) + ".pdf";
        std::filesystem::copy_file(files[i % 3], copy);
        (i % 2 ? first : second).push_back(copy);
    }
    first.push_back(files[0]);
    second.push_back(files[0]); // one file on both lists
    std::string outputs[2];
    std::thread a([&] { outputs[0] = runIndexer(index, first, "first"); });
    std::thread b([&] { outputs[1] = runIndexer(index, second, "second"); });
    a.join();
    b.join();
    for (const std::string& output : outputs) {
        EXPECT_EQ(output.find("failed"), std::string::npos) << output;
        EXPECT_NE(output.find("done "), std::string::npos) << output;
    }
    search::LibraryIndex library;
    ASSERT_TRUE(library.open(index));
    EXPECT_EQ(library.indexedFiles(), 13);
}

// A write that cannot be made (another connection holds the index longer than the busy
// timeout) is told, and what the index held of the file stays as it was.
TEST_F(Library, AFailedWriteIsToldAndRolledBack) {
    runIndexer(index, {files[0]});
    search::LibraryIndex library;
    ASSERT_TRUE(library.open(index));
    const size_t before = library.find("锚固").atlases.size();
    data::SqliteDatabase holder;
    std::string path = index;
    ASSERT_TRUE(holder.openKeyed(path, false, ""));
    ASSERT_TRUE(holder.execute("BEGIN EXCLUSIVE"));
    search::AtlasFile file{files[0], "16G101-1", "图集", 1, 1, "x"};
    EXPECT_FALSE(library.replaceFile(file, {}));
    EXPECT_NE(library.lastError().find("locked"), std::string::npos) << library.lastError();
    holder.execute("ROLLBACK");
    EXPECT_EQ(library.find("锚固").atlases.size(), before);
    EXPECT_TRUE(library.replaceFile(file, {})); // once the other lets go
    EXPECT_EQ(library.find("锚固").atlases.size(), before - 1);
}

// A damaged index is set aside and built again; atlases gone from the disk leave it.
TEST_F(Library, ADamagedIndexIsRebuiltAndGoneAtlasesPruned) {
    struct Case {
        const char* damage;
        std::function<void(const std::string&)> apply;
    };
    const std::vector<Case> cases = {
        {"truncated",
         [](const std::string& path) {
             std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
         }},
        {"garbage", [](const std::string& path) {
             std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(8192, 'x');
         }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        std::filesystem::remove_all(std::filesystem::path(index).parent_path());
        runIndexer(index, files);
        c.apply(index);
        for (const char* log : {"-wal", "-shm"})
            std::filesystem::remove(index + log);
        const std::string output = runIndexer(index, files);
        EXPECT_NE(output.find("rebuilding"), std::string::npos) << output;
        EXPECT_NE(output.find("done 4 0"), std::string::npos) << output;
        EXPECT_TRUE(std::filesystem::exists(index + ".damaged"));
        search::LibraryIndex library;
        ASSERT_TRUE(library.open(index));
        EXPECT_TRUE(library.intact());
        EXPECT_EQ(library.find("锚固").atlases.size(), 3u);
    }
    // An atlas moved away is pruned at the next run, whatever list it is given.
    std::filesystem::rename(folder + "/05R502.pdf", folder + "/moved.pdf");
    runIndexer(index, {files[0]});
    search::LibraryIndex library;
    ASSERT_TRUE(library.open(index));
    for (const auto& atlas : library.find("锚固").atlases)
        EXPECT_NE(atlas.atlas.path, folder + "/05R502.pdf");
    EXPECT_EQ(library.indexedFiles(), 3);
}

// A file whose reading ended the indexer twice is left out until it changes; an indexer the
// program ends is not taken for one that died.
TEST_F(Library, AFileThatEndedTheIndexerTwiceIsSkippedUntilItChanges) {
    const std::string suspect = files[1];
    auto died = [&] { std::ofstream(index + ".reading") << suspect << "\n"; };
    std::filesystem::create_directories(std::filesystem::path(index).parent_path());
    died();
    EXPECT_EQ(runIndexer(index, {}).find("skipped"), std::string::npos); // once may be chance
    died();
    const std::string output = runIndexer(index, files);
    EXPECT_NE(output.find("skipped " + suspect), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(index + ".reading"));
    {
        search::LibraryIndex library;
        ASSERT_TRUE(library.open(index));
        for (const auto& atlas : library.find("锚固").atlases)
            EXPECT_NE(atlas.atlas.path, suspect);
    }
    std::filesystem::last_write_time(suspect, std::filesystem::file_time_type::clock::now() +
                                                  std::chrono::hours(1));
    runIndexer(index, files); // changed: read again
    search::LibraryIndex library;
    ASSERT_TRUE(library.open(index));
    EXPECT_EQ(library.find("锚固").atlases.size(), 3u);
}
