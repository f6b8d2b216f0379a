#pragma once
// CMD_QX2_INIT opens the drawing side of a session: the server's colour mode, window and cache geometry and
// capabilities, then the drawing machinery (Qx2Start), the acknowledgement and the session-start callback.
// Qx2Stop takes the machinery down before a repeated INIT and at teardown; SYNC_POINT re-creates the session
// resources and keeps display, pixels, palette and surfaces.

#include <cstdint>
#include <span>

struct QxSessionContext;
struct QxCommandStream;
struct QxNoParams;

struct QxInitParams {
  uint32_t version = 0;
  uint32_t echoValue = 0;
  uint8_t qx2ColorMode = 0;
  uint32_t clientWndWidth = 0;
  uint32_t clientWndHeight = 0;
  uint32_t cachePower = 0;
  uint32_t handlePower = 0;
  uint32_t maxObjectLength = 0;
  bool hasCaps = false;
  std::span<const uint8_t> capsData;  // the server's capability blocks, in the received buffer
  bool checksPassed = false;          // false when the parser's rejection was let through
};

bool validate_Qx2Init(QxCommandStream& stream, QxInitParams& p);
uint32_t Qx2CmdInit(QxSessionContext& session, QxInitParams& p);

// 0, 6 when no display can be made, or the status of the session resources. What it started is stopped again when
// it fails.
uint32_t Qx2Start(QxSessionContext& session);
// Stops whatever the last start left running; nothing when nothing runs.
uint32_t Qx2Stop(QxSessionContext& session);

bool validate_QX2_SYNC_POINT(QxCommandStream& stream, QxNoParams& p);
uint32_t Qx2CmdSyncPoint(QxSessionContext& session);
