#pragma once
// Sub-streams over objects of the session's bitmap cache, named in the command stream by a u16 handle.

#include "protocol/command_stream.h"

// Reads a handle from the stream (resolving hash handles unless rawHandle) and points the sub-stream at exactly the
// cached object's bytes, starting from the parent's last point. The parent moves past the handle only, also when
// the object is missing. accessedBefore, when given, says whether the object had been located before.
bool Qx2ReceiveCacheContext(QxCommandStream& stream, QxCommandStream& object, bool rawHandle = false,
                            bool* accessedBefore = nullptr);
