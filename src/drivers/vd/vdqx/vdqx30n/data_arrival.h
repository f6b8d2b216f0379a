#pragma once
// The data-arrival hook that the engine calls with each buffer of the graphics channel, and the guard that decides
// whether the buffer may be dispatched and turns a failed dispatch into the report of a fatal protocol error.

#include <cstdint>

#include "engine/driver_link.h"

void QxDataArrivalHook(engine::DriverRecord* driver, uint16_t channelArgument, const uint8_t* data, uint16_t length,
                       uint32_t kind);
void QxDispatchCmd(engine::DriverRecord* driver, uint16_t channelArgument, const uint8_t* data, uint16_t length);

// The unreliable-path flag: 1 once the first unreliable buffer arrived; the session start sets it back to 0 and
// tells the engine (WD set class 113).
void ResetUnreliablePath(engine::DriverRecord* driver);
