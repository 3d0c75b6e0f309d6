/*
 * Opens the output file and sets a cairo surface over it, on a white ground. SVG and PDF send
 * their bytes through WriteBytes as cairo produces them, while a PNG stays in memory as pixels
 * until Finish encodes it. The caller draws on context() and then calls Finish once; a canvas
 * destroyed without it frees its resources but reports no error. The errno of the first failed
 * write is kept, because cairo's own status tells only that writing failed, and Fail prefers it.
 */
#include "picking/plots/canvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace calfirst_picking {
namespace {

}  // namespace

std::optional<PictureFormat> PictureFormatOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // Through unsigned char, as tolower is undefined for negative values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return PictureFormat::kPng;
    if (extension == ".svg") return PictureFormat::kSvg;
    if (extension == ".pdf") return PictureFormat::kPdf;
    return std::nullopt;
}

Canvas::Canvas(const std::string& path, double width, double height)
    : path_(path) {
    // Settled before the file is opened, so an unknown extension neither creates nor empties a
    // file.
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (!format) throw std::runtime_error("unknown picture format (use .png, .svg or .pdf)");
    format_ = *format;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw std::runtime_error(std::generic_category().message(errno));
    switch (format_) {
        case PictureFormat::kPng:
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                                  static_cast<int>(std::ceil(height)));
            break;
        case PictureFormat::kSvg: surface_ = cairo_svg_surface_create_for_stream(WriteBytes, this, width, height); break;
        case PictureFormat::kPdf: surface_ = cairo_pdf_surface_create_for_stream(WriteBytes, this, width, height); break;
    }
    // A context made on a failed surface carries that surface's error, so one status check covers
    // both.
    cairo_ = cairo_create(surface_);
    const cairo_status_t status = cairo_status(cairo_);
    if (status != CAIRO_STATUS_SUCCESS) {
        // Needed here because the destructor does not run when the constructor throws.
        Release();
        Fail(status);
    }
    cairo_set_source_rgb(cairo_, 1, 1, 1);
    cairo_paint(cairo_);
}

Canvas::~Canvas() { Release(); }

void Canvas::Release() {
    // An unfinished SVG or PDF surface still writes as it goes.
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
    cairo_ = nullptr;
    surface_ = nullptr;
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

cairo_status_t Canvas::WriteBytes(void* canvas, const unsigned char* data, unsigned int length) {
    Canvas& self = *static_cast<Canvas*>(canvas);
    // After one failure further writes are refused, which keeps the first cause from being
    // overwritten.
    if (self.writeErrno_ != 0 || !self.file_) return CAIRO_STATUS_WRITE_ERROR;
    if (std::fwrite(data, 1, length, self.file_) == length) return CAIRO_STATUS_SUCCESS;
    // Never left at 0, since 0 means that no write has failed.
    self.writeErrno_ = errno != 0 ? errno : EIO;
    return CAIRO_STATUS_WRITE_ERROR;
}

void Canvas::Fail(cairo_status_t status) {
    if (writeErrno_ != 0) throw std::runtime_error(std::generic_category().message(writeErrno_));
    throw std::runtime_error(cairo_status_to_string(status));
}

void Canvas::Finish() {
    if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) Fail(cairo_status(cairo_));
    if (format_ == PictureFormat::kPng) {
        const cairo_status_t status = cairo_surface_write_to_png_stream(surface_, WriteBytes, this);
        if (status != CAIRO_STATUS_SUCCESS) Fail(status);
    } else {
        // The rest of the document is written here, so the status is read only afterwards.
        cairo_surface_finish(surface_);
        if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) Fail(cairo_surface_status(surface_));
    }
    // Cleared before closing, so that Release cannot close the file a second time, even when Fail
    // throws.
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    // fclose writes out what stdio still buffers, so a full disk may show only at this point.
    if (std::fclose(file) != 0 && writeErrno_ == 0) writeErrno_ = errno != 0 ? errno : EIO;
    if (writeErrno_ != 0) Fail(CAIRO_STATUS_WRITE_ERROR);
}

}  // namespace calfirst_picking
