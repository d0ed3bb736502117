#include "output/page_image.h"

#include <jpeglib.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace output {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileOwner = std::unique_ptr<std::FILE, FileCloser>;

struct JpegErrors {
    jpeg_error_mgr manager{};
    std::jmp_buf escape;
};

// Compresses RGB rows; false when libjpeg reports an error. No object with a destructor lives
// between setjmp and the calls that may jump back to it.
bool writeJpeg(std::FILE* file, const pdf::PixelImage& image, int density) {
    jpeg_compress_struct jpeg{};
    JpegErrors errors;
    jpeg.err = jpeg_std_error(&errors.manager);
    // The default handler ends the process: jump back and give up instead.
    errors.manager.error_exit = [](j_common_ptr info) {
        std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->escape, 1);
    };
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&jpeg);
        return false;
    }
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(image.width);
    jpeg.image_height = static_cast<JDIMENSION>(image.height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, 90, TRUE);
    jpeg.density_unit = 1; // dots per inch
    jpeg.X_density = static_cast<UINT16>(density);
    jpeg.Y_density = static_cast<UINT16>(density);
    jpeg_start_compress(&jpeg, TRUE);
    while (jpeg.next_scanline < jpeg.image_height) {
        JSAMPROW row = image.pixels.get() +
                       static_cast<size_t>(jpeg.next_scanline) * static_cast<size_t>(image.stride);
        jpeg_write_scanlines(&jpeg, &row, 1);
    }
    jpeg_finish_compress(&jpeg);
    jpeg_destroy_compress(&jpeg);
    return true;
}

// A file beside `path` that becomes `path` only once it is written whole.
class PendingFile {
public:
    explicit PendingFile(const std::string& path) : target_(path) {
        // Made with the mode any new file gets (the user's umask applied by the system), under a
        // name no one else has: a saved picture is readable like any other file.
        static std::atomic<unsigned> made{0};
        std::random_device random;
        for (int attempt = 0; attempt < 16 && name_.empty(); ++attempt) {
            const std::string name = path + ".tmp-" + std::to_string(getpid()) + "-" +
                                     std::to_string(made++) + "-" + std::to_string(random());
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno == EEXIST)
                    continue;
                return;
            }
            name_ = name;
            file_.reset(fdopen(fd, "wb"));
            if (!file_)
                ::close(fd);
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        file_.reset();
        if (!name_.empty())
            std::remove(name_.c_str());
    }
    std::FILE* file() const { return file_.get(); }
    // Flushes, syncs and renames the file into place; false leaves the target as it was.
    bool commit() {
        if (!file_ || std::fflush(file_.get()) != 0 || fsync(fileno(file_.get())) != 0)
            return false;
        const bool closed = std::fclose(file_.release()) == 0;
        if (!closed || std::rename(name_.c_str(), target_.c_str()) != 0)
            return false;
        name_.clear();
        return true;
    }

private:
    std::string target_;
    std::string name_;
    FileOwner file_;
};

} // namespace

ImageOutcome writePageJpeg(const pdf::PageSource& document, int page, double dpi,
                           const std::string& path) {
    const auto size = document.pageSize(page);
    if (!size || !(size->width > 0))
        return ImageOutcome::RenderFailed;
    const pdf::PixelImage image = document.renderPage(page, dpi);
    if (image.empty())
        return ImageOutcome::RenderFailed;
    // The resolution the page was drawn at (lower than asked for a page too large for it).
    const int density = static_cast<int>(image.width * 72.0 / size->width + 0.5);
    PendingFile pending(path);
    if (!pending.file() || !writeJpeg(pending.file(), image, density) || !pending.commit())
        return ImageOutcome::WriteFailed;
    return ImageOutcome::Saved;
}

std::string imageStatus(ImageOutcome outcome, int page, const std::string& path) {
    switch (outcome) {
    case ImageOutcome::Saved:
        return "图片已保存：" + path;
    case ImageOutcome::RenderFailed:
        return "第" + std::to_string(page) + "页无法生成图片，图片没有保存：" + path;
    case ImageOutcome::WriteFailed:
        return "图片没有保存，请检查文件夹是否可写、磁盘空间是否足够：" + path;
    }
    return {};
}

} // namespace output
