#include "probing/bitmap_file.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <limits>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "probing/decoders/decode_param.h"
#include "probing/decoders/probe_log.h"

namespace ovn::gfx {
namespace {

using decoder::ProbeLog;
using decoder::ProbeLogError;

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint32_t kPixelsOffset = kFileHeaderBytes + kInfoHeaderBytes;
constexpr uint16_t kSignature = 0x4D42;  // "BM"
constexpr uint16_t kPlanes = 1;
constexpr uint16_t kBitsPerPixel32 = 32;
constexpr uint32_t kBytesPerPixel32 = 4;
constexpr size_t kResolutionAndColourBytes = 16;

std::vector<uint8_t> Headers(uint32_t width, uint32_t height, uint32_t imageBytes) {
  base::ByteWriter out;
  out.U16(kSignature).U32(kPixelsOffset + imageBytes).U32(0).U32(kPixelsOffset);
  out.U32(kInfoHeaderBytes).U32(width).U32(static_cast<uint32_t>(-static_cast<int64_t>(height)));
  out.U16(kPlanes).U16(kBitsPerPixel32).U32(0).U32(imageBytes).Zeros(kResolutionAndColourBytes);
  return out.Take();
}

bool WritePixels(const char* who, const uint8_t* pixels, uint32_t width, uint32_t height, const std::string& path,
                 bool withHeaders) {
  const uint64_t imageBytes = uint64_t{width} * height * kBytesPerPixel32;
  if (imageBytes > std::numeric_limits<uint32_t>::max() - kPixelsOffset) return false;
  BitmapFile file(path, "wb");
  if (!file) {
    ProbeLog(ProbeLogError(), "%s: fail to open file error: %s.", who, std::strerror(errno));
    return false;
  }
  const auto headers = Headers(width, height, static_cast<uint32_t>(imageBytes));
  if ((withHeaders && !file.Write(headers.data(), headers.size())) || !file.Write(pixels, imageBytes)) {
    ProbeLog(ProbeLogError(), "%s: fail to write file. error: %s.", who, std::strerror(errno));
    return false;
  }
  return file.Close();
}

}  // namespace

BitmapFile::BitmapFile(const std::string& path, const char* mode) {
  const std::string host = decoder::HostFilePath(path);
  if (!host.empty()) file_ = std::fopen(host.c_str(), mode);
}

BitmapFile::~BitmapFile() {
  Close();
}

bool BitmapFile::Read(void* bytes, size_t count) {
  return file_ && std::fread(bytes, 1, count, file_) == count;
}

bool BitmapFile::Write(const void* bytes, size_t count) {
  return file_ && std::fwrite(bytes, 1, count, file_) == count;
}

long BitmapFile::Remaining() {
  if (!file_) return 0;
  const long here = std::ftell(file_);
  if (here < 0 || std::fseek(file_, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file_);
  std::fseek(file_, here, SEEK_SET);
  return end > here ? end - here : 0;
}

bool BitmapFile::Close() {
  if (!file_) return false;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return closed;
}

bool SaveBitmapToFile(const uint8_t* pixels, uint32_t width, uint32_t height, const std::string& path) {
  return WritePixels("SaveBitmapToFile", pixels, width, height, path, true);
}

bool ReadBitmapFromFile(const std::string& path, ProbeBitmap& bitmap) {
  constexpr char kWho[] = "ReadBitmapFromFile";
  BitmapFile file(path, "rb");
  if (!file) {
    ProbeLog(ProbeLogError(), "%s: fail to open file error: %s.", kWho, std::strerror(errno));
    return false;
  }
  std::array<uint8_t, kPixelsOffset> headers{};
  for (const auto& [offset, count] :
       {std::pair{size_t{0}, kFileHeaderBytes}, std::pair{kFileHeaderBytes, kInfoHeaderBytes}})
    if (!file.Read(headers.data() + offset, count)) {
      ProbeLog(ProbeLogError(), "%s: fread failed to read %d bytes. error: %s", kWho, static_cast<int>(count),
               std::strerror(errno));
      return false;
    }
  base::ByteReader in(headers.data() + kFileHeaderBytes + 4, kInfoHeaderBytes - 4);
  uint32_t width = 0, storedHeight = 0;
  uint16_t planes = 0, bitsPerPixel = 0;
  if (!in.ReadU32(width) || !in.ReadU32(storedHeight) || !in.ReadU16(planes) || !in.ReadU16(bitsPerPixel)) return false;
  const int32_t height = -static_cast<int32_t>(storedHeight);
  const uint32_t bytesPerPixel = bitsPerPixel / 8;
  // Only top-down files with a picture, whose pixels the file really holds.
  if (static_cast<int32_t>(storedHeight) >= 0 || width == 0 || bytesPerPixel == 0) return false;
  const uint64_t stride = uint64_t{bytesPerPixel} * width;
  const uint64_t imageBytes = stride * static_cast<uint32_t>(height);
  if (stride > std::numeric_limits<uint32_t>::max() || imageBytes > static_cast<uint64_t>(file.Remaining())) {
    ProbeLog(ProbeLogError(), "%s: fread failed to read %d bytes. error: %s", kWho,
             static_cast<int>(std::min<uint64_t>(imageBytes, std::numeric_limits<int>::max())), "file too short");
    return false;
  }
  bitmap.pixels.resize(imageBytes);
  if (!file.Read(bitmap.pixels.data(), imageBytes)) return false;
  bitmap.width = width;
  bitmap.height = static_cast<uint32_t>(height);
  bitmap.stride = static_cast<uint32_t>(stride);
  bitmap.format = bitsPerPixel == kBitsPerPixel32 ? kBitmapFormat32Bit : kBitmapFormatOther;
  return file.Close();
}

std::vector<uint8_t> SolidColorPixels(RgbColor color, uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(size_t{width} * height * kBytesPerPixel32);
  for (size_t i = 0; i < pixels.size(); i += kBytesPerPixel32) {
    pixels[i] = color.blue;
    pixels[i + 1] = color.green;
    pixels[i + 2] = color.red;
  }
  return pixels;
}

bool CreateRGBFileWithSolidColor(RgbColor color, uint32_t width, uint32_t height, const std::string& path) {
  const std::vector<uint8_t> pixels = SolidColorPixels(color, width, height);
  return WritePixels("CreateRGBFileWithSolidColor", pixels.data(), width, height, path, false);
}

bool SaveSolidColorBitmap(RgbColor color, uint32_t width, uint32_t height, const std::string& path) {
  const std::vector<uint8_t> pixels = SolidColorPixels(color, width, height);
  return SaveBitmapToFile(pixels.data(), width, height, path);
}

}  // namespace ovn::gfx
