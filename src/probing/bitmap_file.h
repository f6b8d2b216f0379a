#pragma once
// Uncompressed bitmap files of the probes: written as 32-bit top-down files, read back for comparisons. A file's
// header sizes are checked against the bytes the file holds before anything is allocated for them.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ovn::gfx {

inline constexpr uint32_t kBitmapFormat32Bit = 3;
inline constexpr uint32_t kBitmapFormatOther = 2;

struct ProbeBitmap {
  std::vector<uint8_t> pixels;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t stride = 0;
  uint32_t format = 0;
};

struct RgbColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
};

// Owns one C-library stream; closed when it goes.
class BitmapFile {
 public:
  BitmapFile(const std::string& path, const char* mode);
  ~BitmapFile();
  BitmapFile(const BitmapFile&) = delete;
  BitmapFile& operator=(const BitmapFile&) = delete;
  explicit operator bool() const { return file_ != nullptr; }
  bool Read(void* bytes, size_t count);
  bool Write(const void* bytes, size_t count);
  // The bytes from the current position to the end.
  long Remaining();
  // Whether closing succeeded.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
};

// Paths are the machine's; pixels are four bytes each, rows top to bottom.
bool SaveBitmapToFile(const uint8_t* pixels, uint32_t width, uint32_t height, const std::string& path);
bool ReadBitmapFromFile(const std::string& path, ProbeBitmap& bitmap);
std::vector<uint8_t> SolidColorPixels(RgbColor color, uint32_t width, uint32_t height);
bool CreateRGBFileWithSolidColor(RgbColor color, uint32_t width, uint32_t height, const std::string& path);
bool SaveSolidColorBitmap(RgbColor color, uint32_t width, uint32_t height, const std::string& path);

}  // namespace ovn::gfx
