#pragma once
// Solid fills, with or without a new colour and with or without the clip region, and the brush and text state
// that later drawing uses.

#include <cstdint>

#include "protocol/command_stream.h"

struct QxSessionContext;

struct QxFillParams {
  QxRect rect;
};

struct QxFillNewColorParams {
  QxColor color;
  QxRect rect;
};

struct QxColorParams {
  QxColor color;
};

bool validate_QX2_SOLID_FILL(QxCommandStream& stream, QxFillParams& p);
bool validate_QX2_SOLID_FILL_NEW_COLOR(QxCommandStream& stream, QxFillNewColorParams& p);
bool validate_QX2_NEW_SOLID_BRUSH(QxCommandStream& stream, QxColorParams& p);
bool validate_QX2_CHANGE_TEXT_COLOR(QxCommandStream& stream, QxColorParams& p);
bool validate_QX2_CHANGE_TEXT_BACKGROUND_COLOR(QxCommandStream& stream, QxColorParams& p);

uint32_t Qx2CmdSolidFill(QxSessionContext& session, QxFillParams& p);
uint32_t Qx2CmdSolidFillWithOutClipping(QxSessionContext& session, QxFillParams& p);
uint32_t Qx2CmdSolidFillNewColor(QxSessionContext& session, QxFillNewColorParams& p);
uint32_t Qx2CmdSolidFillNewColorWithOutClipping(QxSessionContext& session, QxFillNewColorParams& p);
uint32_t Qx2CmdNewSolidBrush(QxSessionContext& session, QxColorParams& p);
uint32_t Qx2CmdChangeTextMode(QxSessionContext& session);
uint32_t Qx2CmdChangeTextColor(QxSessionContext& session, QxColorParams& p);
uint32_t Qx2CmdChangeTextBackgroundColor(QxSessionContext& session, QxColorParams& p);
