#include "screenshot.h"

#include <png.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace host {

namespace {
constexpr int kBitDepth = 8;
constexpr size_t kRgbBytes = 3;
constexpr size_t kSourceBytes = 4;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
// Writes the picture and frees png and info. libpng reports a failure by jumping back here, so nothing with a
// destructor lives in this function.
bool Encode(png_structp png, png_infop info, std::FILE* file, const Picture& picture, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, picture.width, picture.height, kBitDepth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool SavePng(const Picture& picture, const std::string& path, std::string& error) {
  if (picture.width == 0 || picture.height == 0) {
    error = "the window showed nothing";
    return false;
  }
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = "no memory for the picture";
    return false;
  }
  std::vector<uint8_t> rows(size_t{picture.width} * picture.height * kRgbBytes);
  for (size_t i = 0, n = size_t{picture.width} * picture.height; i < n; ++i) {
    rows[i * kRgbBytes + 0] = picture.pixels[i * kSourceBytes + 2];
    rows[i * kRgbBytes + 1] = picture.pixels[i * kSourceBytes + 1];
    rows[i * kRgbBytes + 2] = picture.pixels[i * kSourceBytes + 0];
  }
  std::vector<png_bytep> rowPointers(picture.height);
  for (uint32_t y = 0; y < picture.height; ++y) rowPointers[y] = &rows[size_t{y} * picture.width * kRgbBytes];
  if (!Encode(png, info, file.get(), picture, rowPointers.data())) {
    error = "cannot write " + path;
    return false;
  }
  // What stdio still holds may fail on its way out (a full disk).
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace host
