#pragma once
// The video half of the uncached image worker: a frame of H.264, H.265 or AV1 for the video region at the image's
// rectangle goes to the display's decode-and-render, and a frame that fails takes the format it used away from the
// client's capabilities, so that the server stops sending it.

#include <cstdint>

#include "protocol/images/uncached_bitmap.h"

struct QxSessionContext;

// Header flags of a video frame (the EX form's extra value).
inline constexpr uint32_t kVideoColourFormatMask = 0x0000000F;
inline constexpr uint32_t kVideoDeleteContext = 0x00000010;
inline constexpr uint32_t kVideoScaleShift = 28;

// The region list that a frame is drawn with: every 60th frame of profiles 2 and 3, a refresh, or a frame without
// regions is drawn whole. Process-wide counter, used on the data thread.
void ApplyVideoRefresh(uint32_t profile, QxRegionList& regions, uint32_t width, uint32_t height);

// 0 done (also when the frame failed and capabilities were withdrawn), 6 when the context could not be deleted.
uint32_t BlitVideoFrame(QxSessionContext& session, QxUncachedBitmapParams& p, uint32_t codec);
