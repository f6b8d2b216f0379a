#pragma once
// The resources of a started session: the scratch area, the decode staging ring and the bitmap cache, with the
// default palette and the palette area. Made when drawing starts and at a sync point, freed when it stops.

#include <array>
#include <cstdint>

#include "protocol/command_stream.h"

struct QxSessionContext;

// 0; 2 when the scratch area or the decode ring cannot be had; or the cache's status. A failure frees what was made.
uint32_t InitSessionResources(QxSessionContext& session);
// keepCacheConfiguration: the cache keeps its geometry for the next InitSessionResources (a sync point).
void ReleaseSessionResources(QxSessionContext& session, bool keepCacheConfiguration);

// The palette of bitmaps that bring no colour table: entry i names palette index i.
const std::array<QxColor, 256>& DefaultPalette();
