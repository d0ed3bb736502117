#pragma once
// Lets another thread stop a reading or a drawing that is under way.
#include <memory>

namespace pdf {

class RenderCancel {
public:
    RenderCancel();
    ~RenderCancel();
    RenderCancel(const RenderCancel&) = delete;
    RenderCancel& operator=(const RenderCancel&) = delete;
    void cancel();
    bool cancelled() const;

    struct Cookies; // MuPDF's, polled while it works

private:
    friend class PdfLibrary;
    std::unique_ptr<Cookies> cookies_;
};

} // namespace pdf
