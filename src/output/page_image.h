#pragma once
// Writing a page of the loaded document as a JPEG file.
#include "pdf/page_source.h"

#include <string>

namespace output {

enum class ImageOutcome { Saved, RenderFailed, WriteFailed };

// Draws the page at `dpi` and writes it to `path` as a JPEG recording that density. The file
// appears whole or not at all: a failed write leaves a file that was there before untouched.
ImageOutcome writePageJpeg(const pdf::PageSource& document, int page, double dpi,
                           const std::string& path);

// The status line's text for an outcome.
std::string imageStatus(ImageOutcome outcome, int page, const std::string& path);

} // namespace output
