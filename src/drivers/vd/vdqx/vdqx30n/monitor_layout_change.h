#pragma once
// Monitor-layout changes that the engine tells the driver: a new layout (set-information class 43) and the layout
// check after a change of the seamless state (class 71). With enhanced mode change the server hears the new size in
// a capability update; without it, the monitors themselves when it takes monitor information.
//
// The announced layout is the one whose size the server last heard in such an update: one process-wide record,
// zero-filled at first, written without a lock by the engine threads that run set-information.

#include <cstdint>

#include "engine/driver_link.h"
#include "engine/records.h"

struct QxSessionContext;

inline constexpr uint32_t kMonitorLayoutBytes = sizeof(engine::MonitorLayout);

engine::MonitorLayout& AnnouncedMonitorLayout();

// Equal when both are given, their counts are equal and each monitor has the same rectangles A and C; two layouts
// without monitors are equal. The scaled rectangles, DPI and scale percentages do not count.
bool CompareMonitorLayout(const engine::MonitorLayout* fresh, const engine::MonitorLayout* kept);

// Class 43: the buffer holds the engine's new layout. A null pointer argument or a buffer shorter than a layout
// changes nothing; more than nine monitors count as nine. Always answers 0.
uint32_t SetMonitorLayout(QxSessionContext& session, const engine::SetInformationRequest& request, const void* pointer);
// Class 71, after the seamless state was set: a layout that differs from the announced one is sent.
void CheckLayoutAfterSeamlessChange(QxSessionContext& session, uint32_t seamlessState);
