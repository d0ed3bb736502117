/*
 * Reads .xls sheets with FreeXL and moves them between processes as a byte image.
 * readWorkbookIsolated starts the reader program with the path as its only argument, collects its
 * standard output until it ends, the deadline passes or the output grows too large, then reaps it
 * and turns the bytes back into sheets with deserializeWorkbook. That image is the layout
 * serializeWorkbook writes, so both sides must agree on it. readWorkbookFile does the parsing
 * itself and keeps to the same sheet, row and cell limits that deserializeWorkbook enforces.
 */
#include "data/workbook_file.h"

#include <freexl.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// Passed to the child so the reader inherits this process's environment.
extern char** environ;

namespace data {
namespace {

// An open FreeXL workbook, closed once by whoever owns it last.
struct Workbook {
    // Filled by freexl_open; a moved-from Workbook holds null, so freexl_close runs once per
    // opened file.
    const void* handle = nullptr;
    Workbook() = default;
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    Workbook(Workbook&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    Workbook& operator=(Workbook&& other) noexcept {
        if (this != &other) {
            reset();
            handle = std::exchange(other.handle, nullptr);
        }
        return *this;
    }
    ~Workbook() { reset(); }
    void reset() {
        if (handle)
            freexl_close(handle);
        handle = nullptr;
    }
};

// A file descriptor, closed once by whoever owns it last.
struct FileDescriptor {
    int fd = -1;
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : fd(descriptor) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd = std::exchange(other.fd, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }
    void reset() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

// Empty until setWorkbookReaderPath is called; empty means the default beside the running program.
std::string& readerPath() {
    static std::string path;
    return path;
}

// Little-endian-agnostic framing: the snapshot only travels between two processes of one build.
template <typename T> void put(std::string& out, T value) {
    // Raw bytes in host order: a uint32_t of 5 appends 4 bytes.
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}
void putText(std::string& out, const std::string& text) {
    // A 32-bit length, then the bytes with no terminator: "ab" takes 6 bytes.
    put<std::uint32_t>(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

class Reader {
public:
    // Keeps a reference, so `bytes` must outlive the Reader.
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    template <typename T> bool get(T& value) {
        // at_ never passes the size, so the remaining count cannot wrap; a short tail fails
        // instead of reading past the end.
        if (bytes_.size() - at_ < sizeof value)
            return false;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool getText(std::string& text) {
        std::uint32_t size = 0;
        // A length up to 4 GiB is checked against what remains, so a forged size fails rather than
        // over-reads.
        if (!get(size) || bytes_.size() - at_ < size)
            return false;
        text.assign(bytes_, at_, size);
        at_ += size;
        return true;
    }
    // Lets deserializeWorkbook reject bytes left over after the last sheet.
    bool done() const { return at_ == bytes_.size(); }

private:
    const std::string& bytes_;
    size_t at_ = 0;
};

// The wire values of each cell kind; writer and reader must use the same numbers.
enum CellTag : std::uint8_t { tagEmpty = 0, tagWhole = 1, tagNumber = 2, tagText = 3 };

} // namespace

std::optional<WorkbookSnapshot> readWorkbookFile(const std::string& path, std::string& error) {
    Workbook workbook;
    // The Workbook closes the handle on every return path below.
    const int opened = freexl_open(path.c_str(), &workbook.handle);
    if (opened != FREEXL_OK) {
        error = "无法打开Excel工作簿（FreeXL错误 " + std::to_string(opened) + "）：" + path;
        return std::nullopt;
    }
    unsigned int sheetCount = 0;
    if (freexl_get_info(workbook.handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        return std::nullopt;
    WorkbookSnapshot snapshot;
    size_t cells = 0, textBytes = 0;
    // At most 1024 sheets are read, the same limit deserializeWorkbook accepts.
    for (unsigned int i = 0; i < sheetCount && i < 1024; ++i) {
        const auto index = static_cast<unsigned short>(i);
        const char* name = nullptr;
        unsigned int rowCount = 0;
        unsigned short columnCount = 0;
        if (freexl_get_worksheet_name(workbook.handle, index, &name) != FREEXL_OK ||
            freexl_select_active_worksheet(workbook.handle, index) != FREEXL_OK ||
            freexl_worksheet_dimensions(workbook.handle, &rowCount, &columnCount) != FREEXL_OK)
            continue;
        // The count runs over all sheets: two sheets of 65,536 by 16 reach 1,048,576 cells with
        // the first, exactly the limit, and the second exceeds it.
        cells += static_cast<size_t>(rowCount) * columnCount;
        // An Excel 97-2003 sheet has at most 65,536 rows of 256 columns.
        if (rowCount > 65536 || columnCount > 256 || cells > maxWorkbookCells) {
            error = "工作簿过大：" + path;
            return std::nullopt;
        }
        SheetSnapshot sheet;
        sheet.name = name ? name : "";
        // New cells are empty (monostate), so a cell that fails to read just below stays empty.
        sheet.rows.resize(rowCount);
        for (unsigned int r = 0; r < rowCount; ++r) {
            sheet.rows[r].resize(columnCount);
            for (unsigned short c = 0; c < columnCount; ++c) {
                FreeXL_CellValue cell;
                if (freexl_get_cell_value(workbook.handle, r, c, &cell) != FREEXL_OK)
                    continue;
                auto& value = sheet.rows[r][c].value;
                switch (cell.type) {
                case FREEXL_CELL_INT:
                    value = static_cast<long long>(cell.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    value = cell.value.double_value;
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                // FreeXL gives dates and times as text, and they are kept that way.
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (cell.value.text_value) { // dies with the handle: copied now
                        value = std::string(cell.value.text_value);
                        textBytes += std::get<std::string>(value).size();
                    }
                    break;
                default:
                    break;
                }
            }
            // Checked after each row, so a sheet can pass the text limit by at most one row before
            // it is refused.
            if (textBytes > maxWorkbookBytes) { // one long text in many cells, say
                error = "工作簿过大：" + path;
                return std::nullopt;
            }
        }
        snapshot.push_back(std::move(sheet));
    }
    return snapshot;
}

// Sheet count, then per sheet its name and row count, per row its column count and tagged cells.
// One sheet "A" with a single whole-number cell makes 4 + 5 + 4 + 4 + 1 + 8 = 26 bytes.
std::string serializeWorkbook(const WorkbookSnapshot& workbook) {
    std::string out;
    put<std::uint32_t>(out, static_cast<std::uint32_t>(workbook.size()));
    for (const auto& sheet : workbook) {
        putText(out, sheet.name);
        put<std::uint32_t>(out, static_cast<std::uint32_t>(sheet.rows.size()));
        for (const auto& row : sheet.rows) {
            put<std::uint32_t>(out, static_cast<std::uint32_t>(row.size()));
            for (const auto& cell : row) {
                if (const auto* whole = std::get_if<long long>(&cell.value)) {
                    put<std::uint8_t>(out, tagWhole);
                    put<long long>(out, *whole);
                } else if (const auto* number = std::get_if<double>(&cell.value)) {
                    put<std::uint8_t>(out, tagNumber);
                    put<double>(out, *number);
                } else if (const auto* text = std::get_if<std::string>(&cell.value)) {
                    put<std::uint8_t>(out, tagText);
                    putText(out, *text);
                } else {
                    // Anything else, the empty state, travels as a bare tag.
                    put<std::uint8_t>(out, tagEmpty);
                }
            }
        }
    }
    return out;
}

std::optional<WorkbookSnapshot> deserializeWorkbook(const std::string& bytes) {
    Reader in(bytes);
    std::uint32_t sheets = 0;
    // Counts are checked before anything is sized, so a forged count cannot force a huge
    // allocation.
    if (!in.get(sheets) || sheets > 1024)
        return std::nullopt;
    WorkbookSnapshot workbook(sheets);
    size_t cells = 0;
    for (auto& sheet : workbook) {
        std::uint32_t rows = 0;
        if (!in.getText(sheet.name) || !in.get(rows) || rows > 65536)
            return std::nullopt;
        sheet.rows.resize(rows);
        for (auto& row : sheet.rows) {
            std::uint32_t columns = 0;
            // Checked before the row is sized, against the same cell budget the writer keeps.
            if (!in.get(columns) || (cells += columns) > maxWorkbookCells)
                return std::nullopt;
            row.resize(columns);
            for (auto& cell : row) {
                std::uint8_t tag = 0;
                if (!in.get(tag))
                    return std::nullopt;
                switch (tag) {
                case tagEmpty:
                    break;
                case tagWhole: {
                    long long whole = 0;
                    if (!in.get(whole))
                        return std::nullopt;
                    cell.value = whole;
                    break;
                }
                case tagNumber: {
                    double number = 0;
                    if (!in.get(number))
                        return std::nullopt;
                    cell.value = number;
                    break;
                }
                case tagText: {
                    std::string text;
                    if (!in.getText(text))
                        return std::nullopt;
                    cell.value = std::move(text);
                    break;
                }
                default:
                    // An unknown tag rejects the whole image.
                    return std::nullopt;
                }
            }
        }
    }
    // Bytes left after the last sheet make the image invalid too.
    if (!in.done())
        return std::nullopt;
    return workbook;
}

void setWorkbookReaderPath(std::string path) {
    readerPath() = std::move(path);
}

std::string workbookReaderPath() {
    if (!readerPath().empty())
        return readerPath();
    std::error_code error;
    // Read through /proc; if that fails the parent path is empty and only the file name remains.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return (self.parent_path() / "folivane-workbook-reader").string();
}

std::optional<WorkbookSnapshot> readWorkbookIsolated(const std::string& path,
                                                     WorkbookReadError& error, int timeoutMs) {
    // Cleared so flags from an earlier call cannot carry over.
    error = {};
    int pipeEnds[2];
    // Close-on-exec keeps these ends out of any program started later; dup2 onto the child's
    // stdout and stderr makes copies without that flag, so only those copies reach the reader.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        error = {true, false, "无法启动工作簿读取程序"};
        return std::nullopt;
    }
    FileDescriptor readEnd{pipeEnds[0]}, writeEnd{pipeEnds[1]};
    // A second pipe for the reader's stderr, read only when it fails.
    int reasonEnds[2];
    if (pipe2(reasonEnds, O_CLOEXEC) != 0) {
        error = {true, false, "无法启动工作簿读取程序"};
        return std::nullopt;
    }
    FileDescriptor reasonRead{reasonEnds[0]}, reasonWrite{reasonEnds[1]};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, writeEnd.fd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, reasonWrite.fd, STDERR_FILENO);
    const std::string reader = workbookReaderPath();
    const char* argv[] = {reader.c_str(), path.c_str(), nullptr};
    pid_t child = -1;
    const int spawned =
        posix_spawn(&child, reader.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write ends at once; otherwise read would never see end of file and the
    // loop would wait for the deadline even after the reader exits.
    writeEnd.reset();
    reasonWrite.reset();
    if (spawned != 0) {
        error = {true, false, "无法启动工作簿读取程序：" + reader};
        return std::nullopt;
    }

    std::string bytes;
    // One deadline for the whole read, 15 s by default.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    char buffer[65536];
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd wait{readEnd.fd, POLLIN, 0};
        // Each wait lasts at most a second and never past the deadline; an interrupted or empty
        // wait goes round again and rechecks the time.
        const int ready = poll(&wait, 1, static_cast<int>(std::min<long long>(left, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = read(readEnd.fd, buffer, sizeof buffer);
        if (got > 0)
            bytes.append(buffer, static_cast<size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
        // Past 128 MiB, twice the snapshot limit, the reader is treated as timed out and killed.
        if (bytes.size() > maxWorkbookBytes * 2) { // more than any workbook we accept
            timedOut = true;
            break;
        }
    }
    if (timedOut)
        kill(child, SIGKILL);
    int status = 0;
    // Waits until the reader has ended and is reaped, retrying after a signal interrupts the wait.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // How the reader ended, and what it said (FreeXL's words), for the log.
        std::string reason;
        if (!timedOut) {
            char said[1024];
            // Non-blocking, so a reader that wrote nothing to stderr does not stall this read; one
            // read of up to 1024 bytes is kept.
            const int flags = fcntl(reasonRead.fd, F_GETFL);
            fcntl(reasonRead.fd, F_SETFL, flags | O_NONBLOCK);
            const ssize_t got = read(reasonRead.fd, said, sizeof said);
            if (got > 0)
                reason.assign(said, static_cast<size_t>(got));
        }
        // Counts as a crash only when a signal ended the reader and this process did not kill it.
        error.readerCrashed = !timedOut && WIFSIGNALED(status);
        // Precedence: timeout, then the signal number, then the reader's own words, else its exit
        // code; exit status 2 with nothing on stderr reports exit code 2.
        error.text =
            "无法读取Excel工作簿：" + path + "（" +
            (timedOut              ? std::string("读取程序超时，已终止")
             : WIFSIGNALED(status) ? "读取程序崩溃，信号" + std::to_string(WTERMSIG(status))
             : reason.empty()      ? "读取程序退出码" + std::to_string(WEXITSTATUS(status))
                                   : reason) +
            "）";
        return std::nullopt;
    }
    // A reader that exited cleanly but sent a malformed image fails with a generic message and
    // both flags false.
    auto snapshot = deserializeWorkbook(bytes);
    if (!snapshot)
        error.text = "无法读取Excel工作簿：" + path;
    return snapshot;
}

} // namespace data
