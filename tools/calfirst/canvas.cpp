#include "canvas.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace calfirst_tool {
namespace {

void Check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS) throw std::runtime_error(cairo_status_to_string(status));
}

}  // namespace

std::optional<PictureFormat> PictureFormatOf(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".png") return PictureFormat::kPng;
    if (extension == ".svg") return PictureFormat::kSvg;
    if (extension == ".pdf") return PictureFormat::kPdf;
    return std::nullopt;
}

Canvas::Canvas(const std::string& path, double width, double height)
    : path_(path) {
    const std::optional<PictureFormat> format = PictureFormatOf(path);
    if (!format) throw std::runtime_error("unknown picture format (use .png, .svg or .pdf)");
    format_ = *format;
    switch (format_) {
        case PictureFormat::kPng:
            surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(width)),
                                                  static_cast<int>(std::ceil(height)));
            break;
        case PictureFormat::kSvg: surface_ = cairo_svg_surface_create(path.c_str(), width, height); break;
        case PictureFormat::kPdf: surface_ = cairo_pdf_surface_create(path.c_str(), width, height); break;
    }
    cairo_ = cairo_create(surface_);
    const cairo_status_t status = cairo_status(cairo_);
    if (status != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo_);
        cairo_surface_destroy(surface_);
        throw std::runtime_error(cairo_status_to_string(status));
    }
    cairo_set_source_rgb(cairo_, 1, 1, 1);
    cairo_paint(cairo_);
}

Canvas::~Canvas() {
    cairo_destroy(cairo_);
    cairo_surface_destroy(surface_);
}

void Canvas::Finish() {
    Check(cairo_status(cairo_));
    if (format_ == PictureFormat::kPng) {
        Check(cairo_surface_write_to_png(surface_, path_.c_str()));
    } else {
        cairo_surface_finish(surface_);
        Check(cairo_surface_status(surface_));
    }
}

}  // namespace calfirst_tool
