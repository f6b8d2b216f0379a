#pragma once
// Whole images onto the current surface: a bitmap the cache holds decoded (the trick commands), and an image that
// came with its command outside the cache (the AVOIDCACHE family), decoded and blitted region by region.

#include <cstdint>

#include "protocol/commands/blit_commands.h"
#include "protocol/images/uncached_bitmap.h"

struct QxSessionContext;

void GfxBitbltTrickWorker(QxSessionContext& session, QxBitbltTrickParams& p, bool partial);
// 0 done, 6 failed.
uint32_t GfxBitbltTrickWorkerAvoidCache(QxSessionContext& session, QxUncachedBitmapParams& p);

bool ParseBitbltImageAvoidCache(QxCommandStream& stream, QxUncachedBitmapParams& p);
bool ParseExtendBitbltImageAvoidCache(QxCommandStream& stream, QxUncachedBitmapParams& p);
bool ParseBitbltImageRegionAvoidCache(QxCommandStream& stream, QxUncachedBitmapParams& p);
bool ParseBitbltImageAvoidCacheEx(QxCommandStream& stream, QxUncachedBitmapParams& p);

uint32_t Qx2CmdPartialBitbltTrick(QxSessionContext& session, QxBitbltTrickParams& p);
uint32_t Qx2CmdBitbltTrick(QxSessionContext& session, QxBitbltTrickParams& p);
uint32_t Qx2CmdBitbltImageAvoidCache(QxSessionContext& session, QxUncachedBitmapParams& p);
