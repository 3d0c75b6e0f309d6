// A cairo drawing surface that becomes a PNG, SVG or PDF file.
#ifndef CALFIRST_PLOTS_CANVAS_H
#define CALFIRST_PLOTS_CANVAS_H

#include <cairo.h>

#include <cstdio>
#include <optional>
#include <string>

namespace calfirst_picking {

enum class PictureFormat { kPng, kSvg, kPdf };

// By the file's extension, case ignored; nothing for others.
std::optional<PictureFormat> PictureFormatOf(const std::string& path);

class Canvas {
public:
    // Width and height in pixels (PNG) or points (SVG, PDF). The file is
    // made at once. Throws std::runtime_error for an unknown extension, a
    // file that cannot be made (with the system's reason) or a failed surface.
    Canvas(const std::string& path, double width, double height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* context() const { return cairo_; }

    // Completes the file; throws std::runtime_error, with the system's
    // reason, when it cannot be written.
    void Finish();

private:
    static cairo_status_t WriteBytes(void* canvas, const unsigned char* data, unsigned int length);
    [[noreturn]] void Fail(cairo_status_t status);
    void Release();

    std::string path_;
    PictureFormat format_;
    std::FILE* file_ = nullptr;
    int writeErrno_ = 0;  // of the first write that failed
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cairo_ = nullptr;
};

}  // namespace calfirst_picking

#endif
