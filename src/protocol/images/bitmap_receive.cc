/*
 * Turns a bitmap object of the cache into pixels. Qx2ReceiveBitmap opens the object, reads its
 * header and has Qx2ExpandBitmapIntoBuf decode the rest, unless the decoded-bitmap index still
 * holds the result. Qx2DecodeFrame sizes the output, takes room for it and runs the JPEG or
 * run-length decoder; an alpha plane is then decoded into the staging buffer and merged in. The
 * steps share session.decodeStaging, and the first decoder complaint goes to
 * session.protocolStatus for the dispatcher's error policy.
 */
#include "protocol/images/bitmap_receive.h"

#include <array>
#include <atomic>
#include <cstring>

#include "base/checked.h"
#include "display/codecs/jpeg.h"
#include "display/codecs/run_length.h"
#include "display/gfx_display.h"
#include "display/metrics.h"
#include "display/profile.h"
#include "protocol/cache_context.h"
#include "protocol/dispatcher.h"
#include "protocol/images/colour_codes.h"
#include "protocol/images/decoded_bitmap_index.h"
#include "protocol/platform_layer.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

using ovn::gfx::BitmapDescription;

namespace {

constexpr uint8_t kBitmapKind = 1;
constexpr uint32_t kHighestCodec = 9;
// The limit keeps the sums in AllocDecodeSpace within 32 bits: the largest accepted size,
// 0xFFFFFBFB, rounds up to 0xFFFFFBFC, and the margin of 1024 brings it to 0xFFFFFFFC.
constexpr uint32_t kSpaceLimit = 0xFFFFFBFC;
constexpr uint32_t kSpaceMargin = 1024;

// Indexed by colour code; codes 11 to 15 take the first entry.
constexpr std::array<uint32_t, colour_code::kHighest + 1> kColorModeOfCode = {
    ovn::gfx::kColorModeNone,  ovn::gfx::kColorMode1Bpp,  ovn::gfx::kColorMode4Bpp,  ovn::gfx::kColorMode8Bpp,
    ovn::gfx::kColorMode16Bpp, ovn::gfx::kColorMode24Bpp, ovn::gfx::kColorMode32Bpp, ovn::gfx::kColorModeNone,
    ovn::gfx::kColorModeNone,  ovn::gfx::kColorModeNone,  ovn::gfx::kColorMode30Bpp};

// Holds a decoder at all times, since SetJpegDecoder replaces null with the built-in one; callers
// may therefore call what GetJpegDecoder returns without a test.
std::atomic<QxJpegDecoder> jpegDecoder{&ovn::gfx::Qx2DecodeJpeg};

bool IsRunLengthFamily(uint32_t codec) {
  return codec == ovn::gfx::kCodecRaw || codec == ovn::gfx::kCodecRunLength ||
         codec == ovn::gfx::kCodecRunLengthCached || codec == ovn::gfx::kCodecTwoDimensional;
}

// A decoder's complaint about its data; the first one of a command is the session's protocol status, which the
// dispatcher's error policy reads as a handler's.
static_assert(static_cast<uint32_t>(ovn::gfx::CodecStatus::kUnsupported) == kQxFailed);
static_assert(static_cast<uint32_t>(ovn::gfx::CodecStatus::kMalformed) == kQxParseFailed);
// The exchange succeeds only while the status is still 0, so later complaints do not overwrite the
// first.
void RecordCodecStatus(QxSessionContext& session, ovn::gfx::CodecStatus status) {
  if (status == ovn::gfx::CodecStatus::kOk) return;
  uint32_t none = 0;
  session.protocolStatus.compare_exchange_strong(none, static_cast<uint32_t>(status));
}

// One bit a pixel comes in 4-byte rows; it is handed out in 2-byte rows, compacted in place.
void CompactMonochromeRows(uint8_t* pixels, uint32_t width, uint32_t height) {
  const uint32_t rowBytes = (width + 7) / 8;
  // Only these remainders make the two row sizes differ. A width of 40 has 5 bytes a row, which is
  // 8 rounded to four and 6 rounded to two; a width of 20 has 3 bytes and takes 4 either way.
  if (rowBytes % 4 != 1 && rowBytes % 4 != 2) return;
  const uint32_t from = DecodedStride(ovn::gfx::kColorMode8Bpp, (width + 7) / 8);
  const uint32_t to = DecodedStride(ovn::gfx::kColorMode1Bpp, width);
  // Rows move towards the start in rising order, so a row is read before anything is written over
  // it. Row 0 is already in place, and memmove allows for source and target overlapping.
  for (uint32_t y = 1; y < height; ++y) std::memmove(pixels + size_t{y} * to, pixels + size_t{y} * from, to);
}

}  // namespace

uint32_t ColorModeOfCode(uint32_t colorCode) {
  return colorCode < kColorModeOfCode.size() ? kColorModeOfCode[colorCode] : kColorModeOfCode[0];
}

// Rows are padded to 4 bytes, but to 2 at one bit per pixel: a width of 17 gives 4 bytes at 1 bit,
// and a width of 5 gives 16 at 24 bits. The bits are counted in 64 bits so that a large width
// cannot wrap.
uint32_t DecodedStride(uint32_t colorMode, uint32_t width) {
  const uint64_t bits = uint64_t{ovn::gfx::BitsPerPixel(colorMode)} * width;
  if (colorMode == ovn::gfx::kColorMode1Bpp) return uint32_t((bits + 15) / 16 * 2);
  return uint32_t((bits + 31) / 32 * 4);
}

QxJpegDecoder GetJpegDecoder() {
  return jpegDecoder.load();
}

void SetJpegDecoder(QxJpegDecoder decoder) {
  jpegDecoder.store(decoder ? decoder : &ovn::gfx::Qx2DecodeJpeg);
}

bool Qx2ReceiveBitmapHeader(QxCommandStream& object, BitmapDescription& description, uint32_t& codec) {
  uint8_t kind = 0;
  uint8_t format = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  if (!StreamReadU8(object, kind) || !StreamReadU8(object, format) || !StreamReadPackedPair(object, width, height)) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveBitmapHeader: the header is cut short");
    return false;
  }
  if (kind != kBitmapKind) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveBitmapHeader: object of kind %u", kind);
    return false;
  }
  // The format byte holds the colour code in its low half and the codec in its high half: 0x26 is
  // codec 2 with colour code 6, 32 bits per pixel.
  const uint32_t colorMode = ColorModeOfCode(format & 0x0F);
  if (colorMode == ovn::gfx::kColorModeNone) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveBitmapHeader: colour code %u", format & 0x0F);
    return false;
  }
  codec = format >> 4;
  if (codec > kHighestCodec) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveBitmapHeader: codec %u", codec);
    return false;
  }
  // Width and height are sent less one, so 639 means 640. 0xFFFFFFFF would wrap to 0 and is
  // refused. The description is written only once every check has passed.
  const auto fullWidth = base::CheckedAdd(width, 1u);
  const auto fullHeight = base::CheckedAdd(height, 1u);
  if (!fullWidth || !fullHeight) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveBitmapHeader: size %u x %u", width, height);
    return false;
  }
  description.width = *fullWidth;
  description.height = *fullHeight;
  description.colorMode = colorMode;
  return true;
}

bool Qx2ReceiveBitmap(QxCommandStream& stream, QxBitmap& bitmap, bool bypassIndex) {
  QxCommandStream object;
  bool accessedBefore = false;
  if (!Qx2ReceiveCacheContext(stream, object, false, &accessedBefore)) {
    DVQ_TRACE(DVQ_INFO, "Qx2ReceiveBitmap: no bitmap object");
    return false;
  }
  uint32_t codec = 0;
  if (!Qx2ReceiveBitmapHeader(object, bitmap.description, codec)) return false;
  // The bits may be null although the function answers true: a true result means that the object
  // and its header were read, so callers must test bitmap.bits before drawing.
  bitmap.bits = Qx2ExpandBitmapIntoBuf(object, bitmap.description, codec, bypassIndex, true);
  // Computed after the expansion because that may change the colour mode, from 24 to 32 bits for
  // an alpha plane or to the mode kept with an index hit.
  bitmap.description.stride = DecodedStride(bitmap.description.colorMode, bitmap.description.width);
  bitmap.handle = object.handle;
  bitmap.accessedBefore = accessedBefore;
  bitmap.codec = codec;
  return true;
}

// Answers the decoded pixels, or null on failure. They lie in the decode ring, so the caller does
// not own them and must not free them. The description is updated to match the pixels, not the
// header.
const uint8_t* Qx2ExpandBitmapIntoBuf(QxCommandStream& object, BitmapDescription& description, uint32_t codec,
                                      bool bypassIndex, bool useIndex) {
  if (!object.session) return nullptr;
  QxSessionContext& session = *object.session;
  QxDecodeStaging& staging = session.decodeStaging;
  const uint16_t handle = uint16_t(object.handle & session.bitmapCache.HandleMask());
  const bool consultIndex = useIndex && !bypassIndex;
  if (consultIndex) {
    // A hit must restore everything a decode would have set, hence the size, colour mode and alpha
    // flags. It returns ahead of the row compaction below, which was already done on these pixels.
    if (const QxDecodedBitmapEntry* hit = FindDecodedBitmap(staging, handle)) {
      staging.lastDecodedSize = hit->size;
      description.colorMode = hit->colourMode;
      description.alphaFlags = uint8_t(hit->alphaFlags);
      return hit->pixels;
    }
  }

  std::span<const uint8_t> alphaPlane;
  // The flags byte is read only when the session has this capability; without it the bytes after
  // the header are image data from the first one on.
  if (session.capabilities.flags44.present && !object.reader.AtEnd()) {
    uint8_t alphaFlags = 0;
    StreamReadU8(object, alphaFlags);
    description.alphaFlags = alphaFlags;
    if (alphaFlags & ovn::gfx::kAlphaFlagPlane) {
      uint32_t colorLength = 0;
      // Colour data longer than the object is malformed image data: nothing is decoded or drawn.
      if (!StreamReadVarUInt(object, colorLength) || colorLength > object.reader.Remaining()) {
        DVQ_TRACE(DVQ_ERROR, "Qx2ExpandBitmapIntoBuf: colour data of %u bytes in an object of %zu", colorLength,
                  object.reader.Remaining());
        RecordCodecStatus(session, ovn::gfx::CodecStatus::kMalformed);
        return nullptr;
      }
      // The colour data comes first and the alpha plane is whatever follows it: with 100 bytes
      // left and a colour length of 80, the last 20 are the plane.
      alphaPlane = object.reader.Rest().subspan(colorLength);
      // The mode is raised before decoding so that the output gets a fourth byte per pixel, where
      // ApplyAlphaPlane puts the alpha.
      if (description.colorMode == ovn::gfx::kColorMode24Bpp) description.colorMode = ovn::gfx::kColorMode32Bpp;
    }
  }

  uint8_t* pixels = nullptr;
  uint32_t size = 0;
  const bool decoded = Qx2DecodeFrame(session, codec, true, object.reader.Rest(), description, pixels, size);
  if (decoded && !alphaPlane.empty()) {
    // A failed alpha plane is only traced; the bitmap is still handed out with the colours it has.
    if (!ApplyAlphaPlane(session, alphaPlane, description.width, description.height, 0, description.colorMode,
                         pixels)) {
      DVQ_TRACE(DVQ_ERROR, "Qx2ExpandBitmapIntoBuf: alpha plane of mode %u, %u x %u, %zu bytes, codec %u failed",
                description.colorMode, description.width, description.height, alphaPlane.size(), codec);
    }
  }
  if (consultIndex) {
    // The ring generation is taken after the decode has claimed its space. A failed decode is
    // entered too, with null pixels.
    RememberDecodedBitmap(staging, {handle, staging.ringGeneration, staging.lastDecodedSize, decoded ? pixels : nullptr,
                                    description.colorMode, description.alphaFlags});
  }
  // The index entry points at these same pixels, so compacting them in place serves later hits as
  // well.
  if (decoded && description.colorMode == ovn::gfx::kColorMode1Bpp) {
    CompactMonochromeRows(pixels, description.width, description.height);
  }
  return decoded ? pixels : nullptr;
}

bool Qx2DecodeFrame(QxSessionContext& session, uint32_t codec, bool useRing, std::span<const uint8_t> data,
                    BitmapDescription& description, uint8_t*& output, uint32_t& outputSize) {
  if (data.empty()) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeFrame: no data");
    return false;
  }
  output = nullptr;
  outputSize = 0;
  const uint32_t width = description.width;
  const uint32_t height = description.height;
  const uint32_t colorMode = description.colorMode;

  // Checked before any size is computed or memory taken, as width and height come straight from
  // the object's header.
  if (width > ovn::gfx::kMaxSurfaceSide || height > ovn::gfx::kMaxSurfaceSide) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeFrame: %u x %u is larger than any surface", width, height);
    return false;
  }
  uint32_t size = 0;
  if (codec == ovn::gfx::kCodecJpeg) {
    size = ovn::gfx::JpegOutputSize(colorMode, width, height);
  } else if (IsRunLengthFamily(codec)) {
    size = ovn::gfx::ComputeDecodedBitmapSize(colorMode, width, height).value_or(0);
  } else {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeFrame: codec %u is not decoded here", codec);
    return false;
  }
  if (size == 0) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeFrame: no output size for mode %u, %u x %u", colorMode, width, height);
    return false;
  }

  ovn::gfx::GfxRenderer* renderer = ovn::gfx::GetRendererOfDisplay(session.display);
  ovn::gfx::Profile decodeTime(renderer ? renderer->FrameTiming() : nullptr,
                               codec == ovn::gfx::kCodecJpeg ? ovn::gfx::kProfileJpeg : ovn::gfx::kProfileRle);
  uint8_t* space = nullptr;
  // Space from the ring needs no display; the other choice is the display's own decode buffer and
  // fails without one.
  if (useRing) {
    space = TakeFromDecodeRing(session.decodeStaging, size);
  } else if (session.display) {
    space = session.display->GetDecodeBuffer(size);
  } else {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeFrame: no display for the decode buffer");
    return false;
  }
  if (!space) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeFrame: no room for %u bytes", size);
    return false;
  }

  // Counted before the decoder runs, so failed decodes are included.
  ovn::gfx::AddCodecPixels(int32_t(codec), base::SaturatingMul(width, height));
  ovn::gfx::AddCodecBytes(int32_t(codec), uint32_t(data.size()));
  const std::span<uint8_t> area(space, size);
  const ovn::gfx::DecodedBitmap result = codec == ovn::gfx::kCodecJpeg
                                             ? GetJpegDecoder()(data, colorMode, width, height, area)
                                             : ovn::gfx::Qx2DecodeRle(data, colorMode, width, height, codec, area);
  // Recorded ahead of the failure test, so that the error policy also learns of a decode that
  // yields no bitmap.
  RecordCodecStatus(session, result.status);
  if (!result) {
    DVQ_TRACE(DVQ_ERROR, "Qx2DecodeFrame: codec %u failed", codec);
    return false;
  }
  session.decodeStaging.lastDecodedSize = size;
  description.stride = result.stride;
  output = result.pixels;
  outputSize = size;
  const int64_t elapsed = decodeTime.Stop();
  if (codec == ovn::gfx::kCodecJpeg) {
    DVQ_TRACE(DVQ_INFO, "Qx2DecodeFrame: JPEG of %u x %u from %zu bytes in %lld ms", width, height, data.size(),
              (long long)elapsed);
  }
  return true;
}

// Decodes one alpha byte per pixel into the staging buffer and copies it into the fourth byte of
// each pixel. A decoder complaint goes to protocolStatus, not into the answer. Modes other than 32
// bits answer true with the pixels untouched.
bool ApplyAlphaPlane(QxSessionContext& session, std::span<const uint8_t> alpha, uint32_t width, uint32_t height,
                     uint32_t stride, uint32_t colorMode, uint8_t* pixels) {
  if (alpha.empty() || !pixels) return false;
  const auto planeBytes = base::CheckedMul(width, height);
  if (!planeBytes || *planeBytes > kSpaceLimit) return false;
  uint8_t* plane = AllocDecodeSpace(session, *planeBytes, true);
  if (!plane) return false;
  const ovn::gfx::CodecStatus status = ovn::gfx::Qx2DecodeAlphaPlane(alpha, width, height, {plane, *planeBytes});
  RecordCodecStatus(session, status);
  if (colorMode != ovn::gfx::kColorMode32Bpp) return true;
  // A stride of 0 means tightly packed rows. At width 3 a row has 12 bytes, so the pixel at x 2, y
  // 1 takes plane[5] into pixels[23].
  const size_t rowBytes = stride ? stride : size_t{width} * 4;
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = pixels + y * rowBytes;
    const uint8_t* alphaRow = plane + size_t{y} * width;
    for (uint32_t x = 0; x < width; ++x) row[size_t{x} * 4 + 3] = alphaRow[x];
  }
  return true;
}

// Answers the session's one scratch buffer, which grows but does not shrink. Each call may hand
// out the same memory or free the earlier block, so a result is good only until the next call. The
// unnamed flag has no effect.
uint8_t* AllocDecodeSpace(QxSessionContext& session, uint32_t size, bool) {
  if (size >= kSpaceLimit) {
    DVQ_TRACE(DVQ_ERROR, "AllocDecodeSpace: %u bytes are too many", size);
    return nullptr;
  }
  QxDecodeStaging& staging = session.decodeStaging;
  const uint32_t rounded = (size + 3) & ~3u;
  // The recorded size includes the margin, so small growth needs no new block: a first request of
  // 1000 bytes gets 2024, and a later one of 2000 reuses it.
  if (staging.stagingBuffer && rounded <= staging.stagingSize) return staging.stagingBuffer;
  const auto allocate = PlatformEntry(session.platform, &PlatformLayerInterface::allocate);
  const auto free = PlatformEntry(session.platform, &PlatformLayerInterface::free);
  if (!allocate || !free) return nullptr;
  // The old block goes first, without its contents being copied. Should the allocation then fail,
  // the pointer is null and the size is set to 0, so the next call starts afresh.
  if (staging.stagingBuffer) free(staging.stagingBuffer);
  staging.stagingBuffer = static_cast<uint8_t*>(allocate(rounded + kSpaceMargin));
  if (!staging.stagingBuffer) {
    DVQ_TRACE(DVQ_ERROR, "AllocDecodeSpace: no scratch of %u bytes", rounded + kSpaceMargin);
    staging.stagingSize = 0;
    return nullptr;
  }
  staging.stagingSize = rounded + kSpaceMargin;
  return staging.stagingBuffer;
}

// Copies the next n bytes of the stream and moves past them. Zero bytes succeed even with a null
// destination; otherwise a null destination fails before the stream is read. The platform's copy
// routine is preferred, with memcpy as the fallback.
bool AdvanceStreamChecked(QxSessionContext& session, uint8_t* destination, QxCommandStream& stream, uint32_t n) {
  if (n == 0) return true;
  std::span<const uint8_t> bytes;
  if (!destination || !StreamReadBytes(stream, n, bytes)) return false;
  if (const auto copy = PlatformEntry(session.platform, &PlatformLayerInterface::copy)) {
    copy(destination, bytes.data(), n);
  } else {
    std::memcpy(destination, bytes.data(), n);
  }
  return true;
}
