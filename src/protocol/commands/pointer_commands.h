#pragma once
// Hiding the local mouse pointer and showing again the one that the server last set.

#include <cstdint>

struct QxSessionContext;

uint32_t Qx2CmdHideMousePointer(QxSessionContext& session);
uint32_t Qx2CmdRestoreMousePointer(QxSessionContext& session);
