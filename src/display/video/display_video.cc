// The display's video decode contexts and decode-and-render: the choice between hardware and software decoders, the
// retry in software of a failed hardware H.264 decoder, and the drawing of the decoded regions.

#include <algorithm>

#include "display/display.h"
#include "display/metrics.h"
#include "display/profile.h"
#include "telemetry/telemetry_requests.h"
#include "trace/trace.h"

namespace ovn::gfx {
namespace {

// Picture buffers of these kinds live on a graphics card; their blits are told so by flag bit 3.
constexpr uint32_t kBlitFlagDeviceBuffer = 1u << 3;
constexpr uint32_t kLowestDeviceBufferKind = 1;
constexpr uint32_t kHighestDeviceBufferKind = 3;

constexpr bool IsVideoCodec(uint32_t codec) {
  return codec == kVideoCodecH264 || codec == kVideoCodecH265 || codec == kVideoCodecAv1;
}

const char* CodecName(uint32_t codec) {
  switch (codec) {
    case kVideoCodecH264:
      return "H264";
    case kVideoCodecH265:
      return "H265";
    case kVideoCodecAv1:
      return "AV1";
    default:
      return "unknown";
  }
}

// A hardware H.264 decoder that fails is replaced by the software one; other failures stay failures.
constexpr bool FallsBackToSoftware(uint32_t type) {
  // The retry in DecodeAndRenderFrame makes an H.264 decoder whatever codec was asked for, so only
  // H.264 types may be listed here.
  return type == kDecoderDxvaH264 || type == kDecoderD3d11H264;
}

}  // namespace

// Without a current surface the answer is 0, and contexts are then looked up and stored under that
// id.
uint32_t Display::CurrentSurfaceId() const {
  return currentSurface_ ? currentSurface_->Id() : 0;
}

// Makes a decoder and stores it under the key for the current surface. It takes no lock itself;
// the callers here hold the display's lock. The pointer returned is borrowed from decodeContexts_,
// and null means that nothing was stored.
GfxDecoder* Display::InitDecodeContext(const DecodeContextKey& key, uint32_t codec, uint32_t colorFormat,
                                       const base::Rect& rectangle, float scale, bool allowHardware) {
  const uint16_t hardware = decodeContexts_.HardwareCount();
  const uint32_t limit = renderTarget_ ? renderTarget_->MaxHardwareDecoders() : 0;
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::InitDecodeContext: key (%d, %d, %d, %d), limit %u, hardware %u, codec %u, %s",
            key.k0, key.k1, key.k2, key.k3, limit, hardware, codec, allowHardware ? "hardware allowed" : "software");
  if (!renderer_) return nullptr;
  // A taken key is refused, not replaced, so whoever wants another decoder under it must call
  // DeleteDecodeContext first.
  if (decodeContexts_.Find(CurrentSurfaceId(), key)) {
    DVQ_TRACE(DVQ_ERROR, "Display::InitDecodeContext: the context exists already");
    return nullptr;
  }
  // As many hardware decoders as the limit may run; the next one after that is software.
  bool tryHardware = allowHardware && hardware <= limit;
  GfxDecoder* made = nullptr;
  // Runs at most twice: a failed hardware attempt turns tryHardware off and goes round again, and
  // a failed software attempt returns.
  for (;;) {
    made = renderer_->CreateDecoder(codec, colorFormat, rectangle, scale, decodeBuffer_.get(), tryHardware,
                                    currentSurface_.get());
    if (made) break;
    DVQ_TRACE(DVQ_INFO, "Display::InitDecodeContext: no %s decoder for codec %u", tryHardware ? "hardware" : "software",
              codec);
    if (!tryHardware) {
      DVQ_TRACE(DVQ_ERROR, "Display::InitDecodeContext: no decoder could be made");
      return nullptr;
    }
    tryHardware = false;
  }
  // From here on the decoder has an owner, which passes to decodeContexts_ with Insert.
  unique_gfx<GfxDecoder> decoder(made);
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::InitDecodeContext: %s", DecoderTypeName(decoder->Type()));
  GfxDecoder* stored = decodeContexts_.Insert(CurrentSurfaceId(), key, std::move(decoder), renderer_.get());
  SetMetricsCodecName(codec);
  return stored;
}

// Destroys the decoder, so a pointer to it must not be used afterwards. Only the current surface
// is searched; the same key under another surface stays.
void Display::DeleteDecodeContext(const DecodeContextKey& key) {
  decodeContexts_.Erase(CurrentSurfaceId(), key, renderer_.get());
}

bool Display::CmdCreateContext(uint8_t id, const base::Rect& rectangle, uint32_t colorFormat) {
  const std::lock_guard hold(lock_);
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::CmdCreateContext: context %u", id);
  // Number 200 becomes -56 in the key, and CmdDeleteContext builds its key in the same way, so
  // both reach the same entry. Such a key equals that of a rectangle only if the rectangle's left
  // and right are both 0.
  const DecodeContextKey key = DecodeContextKey::ForNumber(id);
  if (decodeContexts_.Find(CurrentSurfaceId(), key)) {
    DVQ_TRACE(DVQ_ERROR, "Display::CmdCreateContext: context %u exists already", id);
    return false;
  }
  // Numbered contexts are H.264 and ask for software only, whatever the renderer could offer in
  // hardware.
  if (!InitDecodeContext(key, kVideoCodecH264, colorFormat, rectangle, 0.0f, false)) {
    DVQ_TRACE(DVQ_ERROR, "Display::CmdCreateContext: context %u could not be made", id);
    return false;
  }
  return true;
}

bool Display::CmdDeleteContext(const base::Rect& rectangle) {
  const std::lock_guard hold(lock_);
  const DecodeContextKey key = DecodeContextKey::ForRectangle(rectangle);
  DeleteDecodeContext(key);
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::CmdDeleteContext: rectangle (%d, %d, %d, %d) deleted", rectangle.left,
            rectangle.top, rectangle.right, rectangle.bottom);
  // Deleting a context that does not exist succeeds too, here as in the overload for numbers.
  return true;
}

bool Display::CmdDeleteContext(uint8_t id) {
  const std::lock_guard hold(lock_);
  DeleteDecodeContext(DecodeContextKey::ForNumber(id));
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::CmdDeleteContext: context %u deleted", id);
  return true;
}

// False stands both for a software decoder and for no context at all; only the trace tells them
// apart.
bool Display::IsHwDecodeContext(const base::Rect& rectangle) {
  const std::lock_guard hold(lock_);
  const GfxDecoder* decoder = decodeContexts_.Find(CurrentSurfaceId(), DecodeContextKey::ForRectangle(rectangle));
  if (!decoder) {
    DVQ_TRACE(DVQ_ERROR, "Display::IsHwDecodeContext: no context");
    return false;
  }
  return IsHardwareDecoderType(decoder->Type());
}

bool Display::DecodeAndRender(uint32_t codec, uint32_t colorFormat, const uint8_t* data, uint32_t length,
                              const base::Rect& rectangle, float scale, const DecodeRegion* regions,
                              uint8_t regionCount, const PictureDescription* frame, BlitImageParams& blit) {
  const std::lock_guard hold(lock_);
  if (!renderTarget_ || !renderer_) {
    DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: no renderer");
    return false;
  }
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::DecodeAndRender: %s", CodecName(codec));
  if (!IsVideoCodec(codec)) {
    DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: codec %u is not video", codec);
    return false;
  }
  const DecodeContextKey key = DecodeContextKey::ForRectangle(rectangle);
  GfxDecoder* decoder = decodeContexts_.Find(CurrentSurfaceId(), key);
  // The first picture for a rectangle makes its context, and later ones find it again by the same
  // rectangle on the same surface. The decoder thus keeps its stream state from call to call.
  if (!decoder) {
    const bool allowHardware = renderTarget_->HardwareDecodingAllowed(0);
    decoder = InitDecodeContext(key, codec, colorFormat, rectangle, scale, allowHardware);
    if (!decoder) {
      DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: no decoder for the rectangle");
      return false;
    }
  }
  // The 1 arrives in Decode as noDrain, so the software decoder does not drain on this path.
  // Whether a picture came out stays in this local; the caller sees only success or failure.
  uint8_t pictureReady = 0;
  return DecodeAndRenderFrame(decoder, codec, data, length, rectangle, scale, regions, regionCount, frame, blit, 1,
                              &pictureReady);
}

bool Display::DecodeAndRender(uint32_t codec, const uint8_t* data, uint32_t length, const DecodeContextKey& key,
                              uint8_t decoderFlag, uint8_t* pictureReady, BlitImageParams& blit) {
  const std::lock_guard hold(lock_);
  DVQ_TRACE(DVQ_ENTRYEXIT, "Display::DecodeAndRender: context (%d, %d, %d, %d)", key.k0, key.k1, key.k2, key.k3);
  GfxDecoder* decoder = decodeContexts_.Find(CurrentSurfaceId(), key);
  if (!decoder) {
    DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: no context");
    return true;  // a context that is gone draws nothing, and that is no failure
  }
  // A copy, not a reference into the decoder, so it stays valid if the decoder is replaced while
  // the frame is handled.
  const base::Rect rectangle = decoder->Rectangle();
  const uint32_t width = uint32_t(rectangle.Width());
  const uint32_t height = uint32_t(rectangle.Height());
  PictureDescription frame;
  frame.width = width;
  frame.height = height;
  // This description serves the pixel count, and the picture itself only if its own description
  // has no pixel format.
  frame.pixelFormat = kPixelFormat24Bit;
  // The command brings no regions, so one region covers the whole rectangle, in coordinates
  // relative to its corner.
  const DecodeRegion whole{0, 0, width, height};
  return DecodeAndRenderFrame(decoder, codec, data, length, rectangle, 0.0f, &whole, 1, &frame, blit, decoderFlag,
                              pictureReady);
}

bool Display::DecodeAndRenderFrame(GfxDecoder* decoder, uint32_t codec, const uint8_t* data, uint32_t length,
                                   const base::Rect& rectangle, float scale, const DecodeRegion* regions,
                                   uint8_t regionCount, const PictureDescription* frame, BlitImageParams& blit,
                                   uint8_t decoderFlag, uint8_t* pictureReady) {
  // This comes before the check of the arguments, so an empty picture with a single region
  // succeeds even without a decoder. Empty data with any other number of regions fails below.
  if (regionCount == 1 && length == 0) {
    DVQ_TRACE(DVQ_INFO, "Display::DecodeAndRender: nothing to decode");
    return true;
  }
  if (!decoder || !data || length == 0 || !regions || regionCount == 0 || !frame || !pictureReady) {
    DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: missing decoder, data, regions or frame description");
    return false;
  }
  if (!currentSurface_) {
    DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: no current surface");
    return false;
  }
  FrameTimingRecord* record = renderer_ ? renderer_->FrameTiming() : nullptr;
  // Measures until Stop below, so a failed hardware attempt, the making of the software decoder
  // and the second decode all count. On an early return the destructor ends the measurement.
  Profile decodeTimer(record, GetProfileType(codec));
  // Counted before decoding and once a call: a failed picture is included, and a retry in software
  // does not count twice.
  AddCodecPixels(int32_t(codec), frame->width * frame->height);
  AddCodecBytes(int32_t(codec), length);

  IDecodeBuffer* picture = decoder->Decode(data, length, scale, regions, regionCount, decoderFlag, pictureReady);
  if (!picture) {
    const uint32_t type = decoder->Type();
    DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: %s failed", DecoderTypeName(type));
    if (!FallsBackToSoftware(type)) return false;
    DVQ_TRACE(DVQ_INFO, "Display::DecodeAndRender: decoding the rectangle in software from now on");
    // The colour format has to be read now, because DeleteDecodeContext destroys the decoder that
    // holds it.
    const uint32_t colorFormat = decoder->ColorFormat();
    // The rectangle is the right key here because only the contexts made for rectangles ask for
    // hardware; CmdCreateContext does not.
    const DecodeContextKey key = DecodeContextKey::ForRectangle(rectangle);
    DeleteDecodeContext(key);
    // Works only after the deletion above, as InitDecodeContext refuses a key in use. If it fails,
    // the rectangle is left without a context, and the next DecodeAndRender for it tries to make
    // one again.
    decoder = InitDecodeContext(key, kVideoCodecH264, colorFormat, rectangle, scale, false);
    if (!decoder) {
      DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: no software decoder for the rectangle");
      return false;
    }
    // The new decoder gets the same data again but has seen nothing of the stream before it. If
    // this fails as well, it still stays in place for the pictures to come.
    picture = decoder->Decode(data, length, scale, regions, regionCount, decoderFlag, pictureReady);
    if (!picture) {
      DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: the software decoder failed too");
      return false;
    }
    // Reported only once the software decoder has delivered, not for each hardware failure.
    telemetry::SubmitHWToSWFallback();
  }
  const int64_t decodeMs = decodeTimer.Stop();
  DVQ_TRACE(DVQ_INFO, "Display::DecodeAndRender: %s decoded in %lld ms, rectangle (%d, %d, %d, %d), %u regions",
            DecoderTypeName(decoder->Type()), static_cast<long long>(decodeMs), rectangle.left, rectangle.top,
            rectangle.right, rectangle.bottom, regionCount);

  // The caller's flags are set or cleared each time, so a bit left from an earlier picture cannot
  // describe this one wrongly after a change of decoder.
  const uint32_t kind = picture->Kind();
  if (kind >= kLowestDeviceBufferKind && kind <= kHighestDeviceBufferKind)
    blit.flags |= kBlitFlagDeviceBuffer;
  else
    blit.flags &= ~kBlitFlagDeviceBuffer;
  // The decoder took the data but has no picture to show, which counts as success with nothing
  // drawn.
  if (*pictureReady == 0) return true;

  // The drawing is timed for the trace alone; the render accumulator is not the decode path's to feed.
  ProfileCall drawTimer{nullptr, SteadyNowNs()};
  // Only a description without a pixel format is filled in; what the decoder has set is kept.
  if (picture->GetInfo().description.pixelFormat == 0) picture->SetDescription(*frame);
  // Regions are cut to the rectangle: the buffer may be wider than the rectangle, and the rest of it is not ours.
  const uint32_t width = uint32_t(rectangle.Width());
  const uint32_t height = uint32_t(rectangle.Height());
  bool drawn = true;
  for (uint8_t i = 0; i < regionCount; ++i) {
    const DecodeRegion& r = regions[i];
    // With a rectangle 100 wide whose left is 200, a region from 90 to 112 is cut to end at 100,
    // and 10 columns are drawn from x 290.
    const uint32_t right = std::min(r.right, width);
    const uint32_t bottom = std::min(r.bottom, height);
    // Skips regions that are empty or lie outside the rectangle. Without it the unsigned
    // differences passed to BitBltImage could wrap to huge sizes.
    if (r.left >= right || r.top >= bottom) continue;
    // The sum is made in 64 bits because the rectangle's side is signed and the region's is not:
    // -10 and 4 give -6, where 32-bit unsigned arithmetic would pass through a huge number.
    const base::Point destination{int32_t(rectangle.left + int64_t{r.left}), int32_t(rectangle.top + int64_t{r.top})};
    const base::Point source{int32_t(r.left), int32_t(r.top)};
    if (!currentSurface_->BitBltImage(destination, source, right - r.left, bottom - r.top, picture, &blit)) {
      DVQ_TRACE(DVQ_ERROR, "Display::DecodeAndRender: region (%u, %u, %u, %u) was not drawn", r.left, r.top, r.right,
                r.bottom);
      // One region that fails does not stop the others; the failure shows only in the final
      // result.
      drawn = false;
    }
  }
  DVQ_TRACE(DVQ_INFO, "Display::DecodeAndRender: drawn in %lld ms", static_cast<long long>(drawTimer.Stop()));
  return drawn;
}

}  // namespace ovn::gfx
