#pragma once
// The driver procedures behind the frame's table. Each counts itself in DriverBusyCount.

#include <cstdint>

#include "engine/driver_link.h"

struct QxSessionContext;

uint32_t DriverOpen(engine::DriverRecord* driver, engine::DriverOpenParams* params, uint16_t* sizeWord);
uint32_t DriverClose(engine::DriverRecord* driver);
uint32_t DriverInfo(engine::DriverRecord* driver, engine::DriverInfoRequest* request, uint16_t* sizeWord);
uint32_t DriverPoll(engine::DriverRecord* driver);
uint32_t DriverQueryInformation(engine::DriverRecord* driver, engine::QueryInformationRequest* request);
uint32_t DriverSetInformation(engine::DriverRecord* driver, engine::SetInformationRequest* request, void* pointer);

// The session of a driver record, or null when none is open.
QxSessionContext* SessionOf(const engine::DriverRecord* driver);
// The same for a procedure that has counted itself in: null also once close has set its flag. Close either saw the
// procedure's count and leaves the session standing, or set the flag first and tears the session down meanwhile.
QxSessionContext* OpenSessionOf(const engine::DriverRecord* driver);

// Tears the protocol session down: drawing machinery, displays, round-trip state, platform layer.
void QxSessionTeardown(QxSessionContext& session);
