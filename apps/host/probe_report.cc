/*
 * Reads the offered codecs out of a module header's bytes, and prints a table of probe results
 * found in the current user's registry. The two halves meet only in the small struct that the
 * header walk returns and the report takes for its last line. For each table the report first
 * finds an adapter key, then builds one path beneath it per row; a key or value that cannot be
 * read becomes an empty optional, which prints as not tested.
 */
#include "probe_report.h"

#include <array>
#include <optional>
#include <string>

#include "win32/registry.h"

namespace host {
namespace {

// Where the module header says its capability blocks start.
constexpr size_t kCapabilityOffsetField = 178;
constexpr uint16_t kCodecsCapability = 13;
constexpr uint32_t kH265Bit = 1u << 3;
constexpr uint32_t kAv1Bit = 1u << 5;
constexpr uint16_t kBlockHeader = 4;
constexpr uint16_t kEntryHeader = 4;

constexpr char16_t kResultsBase[] =
    u"SOFTWARE\\Orvane\\YRA Client\\Engine\\Configuration\\Advanced\\Modules\\GfxRender\\";
constexpr const char* kEngineNames[] = {"WARP", "GPU", "D3D_ENGINE", "COPY_ENGINE", "COMPUTE_ENGINE", "ALL_ENGINES"};

struct CodecRow {
  const char* codec;
  const char* format;
  const char* label;
};
constexpr CodecRow kCodecRows[] = {
    {"H264", "Yuv420", "H.264 4:2:0 stream"},
    {"H265", "Yuv420", "H.265 4:2:0 stream"},
    {"AV1", "Yuv420", "AV1 4:2:0 stream"},
    {"H265", "Yuv444_8Bit", "H.265 4:4:4 single frame"},
};

// Little-endian, put together byte by byte, so the offset needs no alignment: 0x34 0x12 gives
// 0x1234. Callers check the size first.
uint16_t U16At(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8;
}
uint32_t U32At(std::span<const uint8_t> bytes, size_t at) {
  return U16At(bytes, at) | uint32_t{U16At(bytes, at + 2)} << 16;
}

std::u16string Wide(const char* text) {
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// The one adapter key under the store's base key: its description names it.
std::optional<std::u16string> AdapterKey(const std::u16string& base) {
  const win32::RegistryKey key = win32::RegistryKey::Open(HKEY_CURRENT_USER, base, KEY_READ);
  if (!key) return std::nullopt;
  std::array<char16_t, 256> name{};
  // Goes in as the buffer's capacity and comes back as the name's length without its terminator,
  // which is why the string is built from exactly that many characters.
  DWORD length = name.size();
  if (RegEnumKeyExW(key.get(), 0, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return std::nullopt;
  return base + u"\\" + std::u16string(name.data(), length);
}

struct Result {
  bool supported = false;
  uint32_t framesPerSecond = 0;
};

std::optional<uint32_t> ReadDword(const std::u16string& path, const char16_t* name) {
  DWORD value = 0, size = sizeof value;
  // The type flag makes a value of another type fail just as a missing one does.
  if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

std::optional<Result> ReadResult(const std::u16string& path) {
  const std::optional<uint32_t> supported = ReadDword(path, u"Supported");
  const std::optional<uint32_t> framesPerSecond = ReadDword(path, u"FramePerSecond");
  // Half a result counts as none: both values must be readable, and only a Supported of exactly 1
  // means yes.
  if (!supported || !framesPerSecond) return std::nullopt;
  return Result{*supported == 1, *framesPerSecond};
}

void PrintRow(std::FILE* out, const char* label, const std::optional<Result>& result) {
  if (!result)
    std::fprintf(out, "  %-26s not tested\n", label);
  else if (result->supported)
    std::fprintf(out, "  %-26s supported      %6u frames/s\n", label, result->framesPerSecond);
  else
    std::fprintf(out, "  %-26s not supported\n", label);
}

}  // namespace

OfferedCodecs OfferedVideoCodecs(std::span<const uint8_t> header) {
  OfferedCodecs offered;
  // The field takes bytes 178 and 179, so a header shorter than 180 bytes leaves found false.
  if (header.size() < kCapabilityOffsetField + 2) return offered;
  size_t at = U16At(header, kCapabilityOffsetField);
  for (bool more = true; more;) {
    if (at + kBlockHeader > header.size()) return offered;
    // A block opens with a byte that is nonzero while another block follows, then its entry count,
    // then the 16-bit distance from the block's start to its first entry.
    more = header[at] != 0;
    const uint8_t count = header[at + 1];
    at += U16At(header, at + 2);
    for (uint8_t entry = 0; entry < count; ++entry) {
      if (at + kEntryHeader > header.size()) return offered;
      const uint16_t length = U16At(header, at);
      const uint16_t id = U16At(header, at + 2);
      // The length includes the entry's own 4-byte header; a length of 0 would leave the walk
      // standing on the same entry. Stopping here still returns what earlier entries gave.
      if (length < kEntryHeader || at + length > header.size()) return offered;
      if (id == kCodecsCapability && length >= kEntryHeader + 4) {
        // Bits of 0x28 offer both H.265 and AV1, 0x08 H.265 alone. A later entry with the same id
        // replaces this result.
        const uint32_t bits = U32At(header, at + kEntryHeader);
        offered = {true, (bits & kH265Bit) != 0, (bits & kAv1Bit) != 0};
      }
      at += length;
    }
  }
  return offered;
}

void PrintProbeReport(std::FILE* out, const OfferedCodecs& offered) {
  const std::optional<std::u16string> render = AdapterKey(std::u16string(kResultsBase) + u"RenderCaps");
  std::fprintf(out, "Renderer engines\n");
  for (const char* engine : kEngineNames)
    PrintRow(out, engine, render ? ReadResult(*render + u"\\" + Wide(engine)) : std::nullopt);
  const std::optional<std::u16string> decoders = AdapterKey(std::u16string(kResultsBase) + u"DecoderCaps");
  std::fprintf(out, "Decoders\n");
  for (const CodecRow& row : kCodecRows)
    PrintRow(out, row.label,
             decoders ? ReadResult(*decoders + u"\\" + Wide(row.codec) + u"\\" + Wide(row.format)) : std::nullopt);
  if (!offered.found) {
    std::fprintf(out, "The session offers: unknown (no module header)\n");
    return;
  }
  std::fprintf(out, "The session offers: H.264%s%s\n", offered.h265 ? ", H.265" : "", offered.av1 ? ", AV1" : "");
}

}  // namespace host
