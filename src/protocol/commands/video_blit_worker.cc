/*
 * Draws one compressed video frame at the image's rectangle, or deletes the video context when the
 * frame's flags ask for it. BlitVideoFrame settles the regions first, then splits the flag word
 * into colour format, delete bit and scale, and calls the display's decoder. Success marks the
 * rectangle as drawn; failure goes to WithdrawCapabilities, which may change the session's
 * switches and send updated capabilities.
 */
#include "protocol/commands/video_blit_worker.h"

#include "display/gfx_display.h"
#include "protocol/capabilities/client_capabilities.h"
#include "protocol/dispatcher.h"
#include "protocol/loss_tolerant/video_context_commands.h"
#include "protocol/session_context.h"
#include "trace/trace.h"

namespace {

constexpr uint32_t kImageBlitFlags = 1;
constexpr uint32_t kRefreshPeriod = 60;
constexpr uint32_t kRefreshingProfileLow = 2;
constexpr uint32_t kRefreshingProfileHigh = 3;
constexpr uint32_t kScaleNone = 0;
constexpr uint32_t kScaleDouble = 3;

// Bits of the session's colour-format switch word that the richer decoder colour formats use.
constexpr uint32_t kSwitchFormat11 = 0x2;
constexpr uint32_t kSwitchFormat12 = 0x4;
constexpr uint32_t kSwitchFormat13 = 0x8;

uint16_t refreshCounter = 0;

// An unknown code is traced and then treated like code 0, so it does not fail the frame.
float ScaleOf(uint32_t code) {
  if (code == kScaleNone) return 0.0f;
  if (code == kScaleDouble) return 2.0f;
  DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: scale code %u", code);
  return 0.0f;
}

// A failed frame: the client stops offering what it used. H.264 in the base format withdraws nothing.
void WithdrawCapabilities(QxSessionContext& session, uint32_t codec, uint32_t colorFormat) {
  // The format is settled before the codec, because the codec step needs h265Off and sends the
  // update after the switches have changed. H.265 failing in format 11 loses only bit 0x2; failing
  // in the base format, it is turned off as a whole.
  const bool base = colorFormat == ovn::gfx::kColorFormatBase;
  bool h265Off = false;
  switch (colorFormat) {
    case ovn::gfx::kColorFormat11:
      session.colourFormatSwitches &= ~kSwitchFormat11;
      break;
    case ovn::gfx::kColorFormat12:
      session.colourFormatSwitches &= ~kSwitchFormat12;
      break;
    case ovn::gfx::kColorFormat13:
      // For H.265 a failure in this format costs the codec itself; the other codecs lose only the
      // format's bit.
      if (codec == ovn::gfx::kVideoCodecH265)
        h265Off = true;
      else
        session.colourFormatSwitches &= ~kSwitchFormat13;
      break;
    case ovn::gfx::kColorFormat14:
      h265Off = true;
      break;
    default:
      break;
  }
  DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: codec %u failed in colour format %u", codec, colorFormat);
  switch (codec) {
    case ovn::gfx::kVideoCodecH264:
      if (!base) SendUpdatedCaps(&session);
      break;
    case ovn::gfx::kVideoCodecH265:
      if (base || h265Off) session.enableH265 = 0;
      SendUpdatedCaps(&session);
      break;
    case ovn::gfx::kVideoCodecAv1:
      // AV1 itself is given up only in the base format; a failure in formats 11 to 13 clears that
      // format's switch and leaves AV1 on.
      if (base) session.enableAv1 = 0;
      SendUpdatedCaps(&session);
      break;
    default:
      break;
  }
}

}  // namespace

void ApplyVideoRefresh(uint32_t profile, QxRegionList& regions, uint32_t width, uint32_t height) {
  if (profile == kRefreshingProfileLow || profile == kRefreshingProfileHigh) ++refreshCounter;
  // Any whole frame restarts the count, not just the 60th: if a frame without regions comes when
  // the counter stands at 50, the next periodic refresh is 60 counted frames away.
  if (refreshCounter == kRefreshPeriod || regions.flag || regions.count == 0) {
    refreshCounter = 0;
    regions.count = 1;
    // The region is relative to the picture, so it starts at 0, 0 whatever the destination.
    regions.regions[0] = {0, 0, width, height};
    regions.flag = 0;
  }
}

uint32_t BlitVideoFrame(QxSessionContext& session, QxUncachedBitmapParams& p, uint32_t codec) {
  ovn::gfx::GfxDisplay* display = session.display;
  const uint32_t width = p.description.width;
  const uint32_t height = p.description.height;
  const base::Rect rectangle{p.destX, p.destY, int32_t(p.destX + int64_t{width}), int32_t(p.destY + int64_t{height})};
  QxRegionList ownRegions;
  // A local list stands in when the parameters bring none, so that the refresh has somewhere to
  // put its whole-frame region.
  QxRegionList& regions = p.regions ? *p.regions : ownRegions;
  const uint32_t profile = session.capabilities.profile.present ? session.capabilities.profile.value : 0;
  // Runs before the delete test, so for profiles 2 and 3 a deletion advances the counter as well.
  ApplyVideoRefresh(profile, regions, width, height);

  const uint32_t flags = p.frame->extra;
  const uint32_t colorFormat = GetDecoderColorFormat(flags & kVideoColourFormatMask);
  if (flags & kVideoDeleteContext) {
    DVQ_TRACE(DVQ_INFO, "GfxBitbltTrickWorkerAvoidCache: the video context is deleted");
    if (!display->CmdDeleteContext(rectangle)) {
      DVQ_TRACE(DVQ_ERROR, "GfxBitbltTrickWorkerAvoidCache: the video context could not be deleted");
      return kQxFailed;
    }
    regions.count = 0;
    return kQxDone;
  }
  // The top four bits hold the scale code: 0x30000000 shifted by 28 is 3, which gives 2.0.
  const float scale = ScaleOf(flags >> kVideoScaleShift);

  ovn::gfx::DecodeRegion decodeRegions[QxRegionList::kMaxRegions];
  // The clamp keeps the loop within decodeRegions and has to come before the narrowing, which
  // alone would turn 256 into 0.
  const uint8_t count = uint8_t(std::min<uint32_t>(regions.count, QxRegionList::kMaxRegions));
  for (uint8_t i = 0; i < count; ++i) {
    const auto& [left, top, right, bottom] = regions.regions[i];
    decodeRegions[i] = {left, top, right, bottom};
  }
  const ovn::gfx::PictureDescription frame = ovn::gfx::PictureOfBitmap(p.description);
  ovn::gfx::BlitImageParams blit{codec, kImageBlitFlags};
  const bool drawn = display->DecodeAndRender(codec, colorFormat, p.frame->data, p.frame->colourLength, rectangle,
                                              scale, decodeRegions, count, &frame, blit);
  if (drawn)
    MarkVisuallyDrawn(session, rectangle, visually_ready::kImage);
  else
    WithdrawCapabilities(session, codec, colorFormat);
  // This empties the caller's list too, whether or not the frame was drawn, so the next frame
  // cannot pick up these regions again.
  regions.count = 0;
  return kQxDone;
}
