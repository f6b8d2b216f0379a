// DriverInfo (the module header and the client's capability blocks), DriverPoll and DriverQueryInformation.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>

#include "busy_count.h"
#include "display_description.h"
#include "driver_procedures.h"
#include "gfx/bitmap_description.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/dispatcher.h"
#include "protocol/engine_link.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "win32/registry.h"

namespace {

constexpr uint16_t kInfoSizeWord = 16;
constexpr uint32_t kHeaderBytes = 180;

// The module header's fields, by offset.
namespace header {
constexpr size_t kTotalLength = 0;
constexpr size_t kVersionWord = 3;
constexpr size_t kVersionByte = 5;
constexpr size_t kModuleName = 19;
constexpr size_t kModuleNameBytes = 9;
constexpr size_t kChannelMask = 36;
constexpr size_t kFirstMarker = 50;
constexpr size_t kFirstCacheBytes = 52;
constexpr size_t kFirstFlags = 56;
constexpr size_t kChosenColourBit = 60;
constexpr size_t kFirstConstant = 64;
constexpr size_t kDesktopWidth = 68;
constexpr size_t kDesktopHeight = 70;
// Bytes 72 to 131 are also copied into the saved DisplayDescription from its offset 12 on, so a
// field's offset there is 60 less: the mask at 84 lands on 24 and the first pair at 92 on 32.
// Moving a field in this range moves it in the description too.
constexpr size_t kDescriptionStart = 72;
constexpr size_t kZeroByte = 73;
constexpr size_t kSecondMarker = 74;
constexpr size_t kSecondCacheBytes = 76;
constexpr size_t kSecondFlags = 80;
constexpr size_t kColourDepthMask = 84;
constexpr size_t kSecondConstant = 88;
constexpr size_t kFirstPairWidth = 92;
constexpr size_t kFirstPairHeight = 94;
constexpr size_t kDescriptionEnd = 132;
constexpr size_t kThirdMarker = 132;
constexpr size_t kThirdCacheBytes = 136;
constexpr size_t kZeroWord140 = 140;
constexpr size_t kZeroWord144 = 144;
constexpr size_t kCachePowerLimit = 164;
constexpr size_t kHandlePowerLimit = 166;
constexpr size_t kMaxObjectSize = 168;
constexpr size_t kZeroWord172 = 172;
constexpr size_t kCapabilityLength = 176;
constexpr size_t kCapabilityOffset = 178;
}  // namespace header

constexpr uint16_t kHeaderVersionWord = 0x0403;
constexpr uint8_t kHeaderVersionByte = 5;
// Six characters; the remaining three of the nine bytes are zero, so the fixed-size copy into the
// header also writes the terminator.
constexpr char kModuleName[header::kModuleNameBytes] = "vdqx30";
constexpr uint16_t kMarker = 0x8000;
constexpr uint32_t kConstant = 0x00010014;
// Together 0x1301. The part 0x200 is the palette flag, cleared for engine depths of 16 bits and
// more; 0x100 stays, and in the seeded description it is read as kSingleSizeFlag.
constexpr uint32_t kBaseFlags = 0x1001 | 0x300;
constexpr uint32_t kFirstOnlyFlags = 0x800;
constexpr uint32_t kPaletteFlag = 0x200;
// The 8-, 16- and 32-bit bits together: 0x2 | 0x4 | 0x8. The 4-bit bit is not in it.
constexpr uint16_t kAllDepthsBelow30 = 0xE;

constexpr char16_t kGraphicsPolicyKey[] = u"Software\\Policies\\Orvane\\YRA Client\\Graphics Engine";
constexpr char16_t kEnableH265Value[] = u"EnableH265";

// The answer of query class 37, by offset.
namespace display_answer {
// The fields lie where the class-37 set request has them. Ten pairs of 4 bytes from offset 14 end
// at 54, and the last two bytes stay zero.
constexpr uint32_t kBytes = 56;
constexpr size_t kColourBit = 4;
constexpr size_t kWidth = 6;
constexpr size_t kHeight = 8;
constexpr size_t kMask = 10;
constexpr size_t kPairCount = 12;
constexpr size_t kPairs = 14;
}  // namespace display_answer

class HeaderWriter {
 public:
  explicit HeaderWriter(std::span<uint8_t> bytes) : bytes_(bytes) {}
  template <typename T>
  void Put(size_t offset, T value) {
    // Copies bytes because some offsets are odd, such as the version word at 3. Offsets are not
    // checked against the span, so the caller must supply one that covers every field it writes.
    std::memcpy(bytes_.data() + offset, &value, sizeof value);
  }
  void PutBytes(size_t offset, const void* data, size_t size) { std::memcpy(bytes_.data() + offset, data, size); }
  std::span<uint8_t> Bytes() const { return bytes_; }

 private:
  std::span<uint8_t> bytes_;
};

// Codes outside the known range are kept as 0.
uint32_t KeptColourCode(uint32_t code) {
  return code >= ovn::gfx::kColorMode1Bpp && code <= ovn::gfx::kColorMode30Bpp ? code : 0;
}

bool H265PolicyEnabled() {
  constexpr DWORD kPolicyOn = 1;
  return win32::ReadRegistryDword(HKEY_LOCAL_MACHINE, kGraphicsPolicyKey, kEnableH265Value) == kPolicyOn;
}

uint16_t ChosenColourBit(uint32_t sessionCode) {
  switch (sessionCode) {
    case ovn::gfx::kColorMode4Bpp:
      return colour_bit::k4Bits;
    case ovn::gfx::kColorMode8Bpp:
      return colour_bit::k8Bits;
    case ovn::gfx::kColorMode15Bpp:
    case ovn::gfx::kColorMode16Bpp:
      return colour_bit::k16Bits;
    // A 32-bit session is true colour as a 24-bit one is, as the engine's own code 8 is; it is not 4 bits a pixel.
    case ovn::gfx::kColorMode24Bpp:
    case ovn::gfx::kColorMode32Bpp:
      return colour_bit::k32Bits;
    case ovn::gfx::kColorMode30Bpp:
      return colour_bit::k30Bits;
    default:
      return colour_bit::k4Bits;
  }
}

// Bits per pixel of a colour-depth bit, and the bit of a bits-per-pixel value.
struct DepthOfBit {
  uint16_t bit;
  uint8_t bitsPerPixel;
  uint8_t alsoBitsPerPixel;
};
// The second depth is for lookups from bits per pixel only: 32 finds the 32-bit bit and 15 the
// 16-bit one, while the way back gives 24 and 16.
constexpr DepthOfBit kDepths[] = {
    {colour_bit::k32Bits, 24, 32}, {colour_bit::k16Bits, 16, 15}, {colour_bit::k8Bits, 8, 8},
    {colour_bit::k4Bits, 4, 4},    {colour_bit::k30Bits, 30, 30},
};

// Compares for equality, so it expects a single bit; a combination or an unknown bit gives 0.
uint8_t BitsPerPixelOfColourBit(uint16_t bit) {
  for (const DepthOfBit& depth : kDepths)
    if (depth.bit == bit) return depth.bitsPerPixel;
  return 0;
}

uint16_t ColourBitOfBitsPerPixel(uint8_t bitsPerPixel) {
  for (const DepthOfBit& depth : kDepths)
    if (depth.bitsPerPixel == bitsPerPixel || depth.alsoBitsPerPixel == bitsPerPixel) return depth.bit;
  return 0;
}

// A mask other than 0 marks the record as filled, so a description that the engine has set since
// is not overwritten by a later DriverInfo. FillModuleHeader never writes a mask of 0, so one
// seeding is enough to set the mark.
void SeedSavedDescription(const HeaderWriter& writer, uint16_t chosenBit, uint16_t width, uint16_t height) {
  DisplayDescription& saved = SavedDisplayDescription();
  if (saved.colourDepthMask != 0) return;
  DisplayDescription seeded{};
  // Fills the description from offset 12 to its end at 72. On a little-endian machine the upper
  // half of the constant at header offset 88 lands on pairCount and makes it 1.
  std::memcpy(reinterpret_cast<uint8_t*>(&seeded) + kDescriptionHeaderCopyOffset,
              writer.Bytes().data() + header::kDescriptionStart, header::kDescriptionEnd - header::kDescriptionStart);
  // Depth, width and height lie before offset 12, outside the copied block, and are therefore set
  // one by one.
  seeded.bitsPerPixel = BitsPerPixelOfColourBit(chosenBit);
  seeded.width = width;
  seeded.height = height;
  saved = seeded;
}

}  // namespace

DisplayDescription& SavedDisplayDescription() {
  static DisplayDescription description{};
  return description;
}

// Writes the fields that depend on the session and the display; DriverInfo adds lengths, version
// and name. It also stores both colour codes in the session and may seed the saved description.
// The span must reach at least to the end of the word at offset 172.
void FillModuleHeader(QxSessionContext& session, std::span<uint8_t> bytes) {
  HeaderWriter writer(bytes);
  const base::Rect bounds = MonitorBoundingRect(KeptMonitorLayout());
  uint32_t firstFlags = kBaseFlags | kFirstOnlyFlags;
  uint32_t secondFlags = kBaseFlags;
  writer.Put<uint16_t>(header::kFirstMarker, kMarker);
  writer.Put<uint32_t>(header::kFirstCacheBytes, session.windowsCacheBytes);
  writer.Put<uint32_t>(header::kFirstConstant, kConstant);
  writer.Put<uint8_t>(header::kZeroByte, 0);
  writer.Put<uint16_t>(header::kSecondMarker, kMarker);
  writer.Put<uint32_t>(header::kSecondCacheBytes, session.windowsCacheBytes);
  writer.Put<uint32_t>(header::kSecondConstant, kConstant);

  engine::DisplayInformation display{};
  // Clears the record after a failed query, so that size and colour codes are 0 and not partly
  // filled.
  if (!EngineQueryInfo(engine::engine_class::kDisplayInformation, &display, sizeof display)) display = {};
  const bool haveMonitors = MonitorCount(KeptMonitorLayout()) > 0;
  // The monitor layout takes precedence; the engine's size serves only while no monitor is known.
  const auto width = static_cast<uint16_t>(haveMonitors ? bounds.Width() : display.width);
  const auto height = static_cast<uint16_t>(haveMonitors ? bounds.Height() : display.height);
  writer.Put<uint16_t>(header::kDesktopWidth, width);
  writer.Put<uint16_t>(header::kDesktopHeight, height);
  writer.Put<uint16_t>(header::kFirstPairWidth, static_cast<uint16_t>(display.word24));
  writer.Put<uint16_t>(header::kFirstPairHeight, static_cast<uint16_t>(display.word28));

  uint32_t sessionCode = display.sessionColourCode;
  const uint32_t engineCode = display.engineColourCode;
  // The policy raises only the session's wish. The engine's own code still builds the mask below,
  // so 30 bits are chosen only if the engine runs at 30 as well.
  if (H265PolicyEnabled()) sessionCode = ovn::gfx::kColorMode30Bpp;
  session.engineColourCode = KeptColourCode(engineCode);
  session.sessionColourCode = KeptColourCode(sessionCode);

  // Until a colour has been chosen the mask holds only what the engine's depth allows; the 4-bit
  // bit is in it from the start.
  uint16_t mask = colour_bit::k4Bits;
  switch (engineCode) {
    case ovn::gfx::kColorMode8Bpp:
      mask |= colour_bit::k8Bits;
      break;
    case ovn::gfx::kColorMode16Bpp:
      mask |= colour_bit::k8Bits | colour_bit::k16Bits;
      firstFlags &= ~kPaletteFlag;
      secondFlags &= ~kPaletteFlag;
      break;
    case ovn::gfx::kColorMode24Bpp:
    case ovn::gfx::kColorMode32Bpp:
      mask |= kAllDepthsBelow30;
      firstFlags &= ~kPaletteFlag;
      secondFlags &= ~kPaletteFlag;
      break;
    case ovn::gfx::kColorMode30Bpp:
      mask |= kAllDepthsBelow30 | colour_bit::k30Bits;
      firstFlags &= ~kPaletteFlag;
      secondFlags &= ~kPaletteFlag;
      break;
    default:
      break;
  }
  // Moves down bit by bit to the first depth that the mask allows. A 24-bit session on a 16-bit
  // engine starts at 0x8 with mask 0x7 and ends at 0x4; a 30-bit one on a 24-bit engine goes from
  // 0x20 over 0x10, which names no depth, to 0x8.
  uint16_t chosen = ChosenColourBit(sessionCode);
  while (chosen != 0 && !(chosen & mask)) chosen >>= 1;
  if (chosen == 0) chosen = colour_bit::k8Bits;
  // Widened only after the choice: earlier, a 16-bit engine would no longer limit the session to
  // 16 bits. The header thus lists the 8-, 16- and 32-bit depths whatever the engine's own is.
  mask |= kAllDepthsBelow30;
  writer.Put<uint32_t>(header::kFirstFlags, firstFlags);
  writer.Put<uint32_t>(header::kSecondFlags, secondFlags);
  writer.Put<uint16_t>(header::kChosenColourBit, chosen);
  writer.Put<uint16_t>(header::kColourDepthMask, mask);

  // Written as 32 bits, unlike the two markers before it, so bytes 134 and 135 become zero.
  writer.Put<uint32_t>(header::kThirdMarker, kMarker);
  writer.Put<uint32_t>(header::kThirdCacheBytes, session.windowsCacheBytes);
  writer.Put<uint32_t>(header::kZeroWord140, 0);
  writer.Put<uint32_t>(header::kZeroWord144, 0);
  writer.Put<uint8_t>(header::kCachePowerLimit, static_cast<uint8_t>(session.cachePowerLimit));
  writer.Put<uint8_t>(header::kHandlePowerLimit, static_cast<uint8_t>(session.handlePowerLimit));
  writer.Put<uint32_t>(header::kMaxObjectSize, session.maxObjectSizeLimit);
  writer.Put<uint32_t>(header::kZeroWord172, 0);
  // Must come last, since it copies the mask, flags and first pair out of the header just written.
  SeedSavedDescription(writer, chosen, width, height);
}

// Serves as a size query too: with no buffer or too short a one, the needed length comes back in
// the request and the caller can ask again. The length is the 180 header bytes plus the capability
// blocks, so 300 bytes of blocks make 480.
uint32_t DriverInfo(engine::DriverRecord* driver, engine::DriverInfoRequest* request, uint16_t* sizeWord) {
  const BusyScope busy(BusyProcedure::kInfo);
  if (sizeWord) *sizeWord = kInfoSizeWord;
  QxSessionContext* session = OpenSessionOf(driver);
  // Without an open session the answer is the same status, but the request's length stays as it
  // was.
  if (!session || !request) return engine::status::kBufferTooSmall;
  const uint32_t capabilityBytes = GetClientCapsSize(session->capabilities);
  const uint32_t needed = kHeaderBytes + capabilityBytes;
  // The request's length is 16 bits: a header that it cannot describe is never written.
  if (!request->buffer || request->length < needed || needed > UINT16_MAX) {
    // Cut to 65535, because a larger value would wrap in the 16-bit field and look like a small
    // size.
    request->length = static_cast<uint16_t>(std::min<uint32_t>(needed, UINT16_MAX));
    return engine::status::kBufferTooSmall;
  }
  const std::span<uint8_t> bytes(static_cast<uint8_t*>(request->buffer), needed);
  FillModuleHeader(*session, bytes);
  request->length = static_cast<uint16_t>(needed);
  HeaderWriter writer(bytes);
  writer.Put<uint16_t>(header::kTotalLength, static_cast<uint16_t>(needed));
  writer.Put<uint16_t>(header::kVersionWord, kHeaderVersionWord);
  writer.Put<uint8_t>(header::kVersionByte, kHeaderVersionByte);
  writer.PutBytes(header::kModuleName, kModuleName, sizeof kModuleName);
  writer.Put<uint32_t>(header::kChannelMask, driver->channelMask);
  // Length and offset let the reader find the capability blocks, which start directly behind the
  // fixed header.
  writer.Put<uint16_t>(header::kCapabilityLength, static_cast<uint16_t>(capabilityBytes));
  writer.Put<uint16_t>(header::kCapabilityOffset, static_cast<uint16_t>(kHeaderBytes));
  if (capabilityBytes) WriteClientCaps(session->capabilities, bytes.data() + kHeaderBytes, capabilityBytes);
  return engine::status::kSuccess;
}

uint32_t DriverPoll(engine::DriverRecord* driver) {
  const BusyScope busy(BusyProcedure::kPoll);
  const QxSessionContext* session = OpenSessionOf(driver);
  // Only a running session whose status is kQxFailed is reported; with no open session, or any
  // other status, there is nothing to do.
  if (session && session->runState == QxSessionContext::kRunning && session->protocolStatus == kQxFailed)
    return engine::status::kPollAfterFailure;
  return engine::status::kNothingToDo;
}

uint32_t DriverQueryInformation(engine::DriverRecord* /*driver*/, engine::QueryInformationRequest* request) {
  const BusyScope busy(BusyProcedure::kQueryInformation);
  // Other classes are answered with success, leaving the buffer and bytesReturned untouched.
  if (request->informationClass != engine::driver_class::kDisplayDescription) return engine::status::kSuccess;
  if (!request->buffer || request->length < display_answer::kBytes) return engine::status::kBufferTooSmall;
  const DisplayDescription& saved = SavedDisplayDescription();
  // Built in a zeroed local array and copied out whole, so fields that are not set, such as the
  // first four bytes, read as 0.
  uint8_t answer[display_answer::kBytes] = {};
  HeaderWriter writer(answer);
  writer.Put<uint16_t>(display_answer::kColourBit, ColourBitOfBitsPerPixel(saved.bitsPerPixel));
  writer.Put<uint16_t>(display_answer::kWidth, saved.width);
  writer.Put<uint16_t>(display_answer::kHeight, saved.height);
  writer.Put<uint16_t>(display_answer::kMask, saved.colourDepthMask);
  if (saved.flags & kSingleSizeFlag) {
    // The pair count stays 0 here, which in a class-37 request likewise means that one size
    // follows instead of a list.
    writer.Put<SizePair>(display_answer::kPairs, saved.pairs[0]);
  } else {
    // Limits the copy to the ten pairs that both the saved record and the answer have room for.
    const uint16_t count = std::min<uint16_t>(saved.pairCount, kMaxSizePairs);
    writer.Put<uint16_t>(display_answer::kPairCount, count);
    writer.PutBytes(display_answer::kPairs, saved.pairs, count * sizeof(SizePair));
  }
  std::memcpy(request->buffer, answer, sizeof answer);
  request->bytesReturned = display_answer::kBytes;
  return engine::status::kSuccess;
}
