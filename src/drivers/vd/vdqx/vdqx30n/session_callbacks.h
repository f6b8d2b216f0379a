#pragma once
// The session callbacks of the platform layer: the session start that the INIT handler runs once the drawing
// machinery stands (display mode, renderer, counters, metrics), the session stop, and the visually-ready notice.

#include <cstdint>

#include "engine/driver_link.h"
#include "engine/records.h"

struct QxSessionContext;

void QxSessionStart(engine::DriverRecord* driver);
void QxSessionNotify(engine::DriverRecord* driver);
void QxVisuallyReadyCallback(QxSessionContext* session, uint32_t registration, uint8_t kind);

// Fills the process-wide display-mode record and announces it to the engine (WD set class 42).
void AnnounceDisplayMode(engine::DriverRecord* driver, uint32_t width, uint32_t height, uint32_t desktopWidth,
                         uint32_t desktopHeight, uint32_t modeCode, bool capabilitiesUpdate);
// The display-mode record last announced; zero-filled before the first announcement.
const engine::DisplayModeRecord& AnnouncedDisplayMode();
// Bits per pixel of a display-mode code, and the mode code of a bits-per-pixel value.
uint16_t BitsPerPixelOfModeCode(uint32_t modeCode);
uint32_t ModeCodeOfBitsPerPixel(uint32_t bitsPerPixel);
