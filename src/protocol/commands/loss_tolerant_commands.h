#pragma once
// Operands of the loss-tolerant video context commands: a kind, then a block of its own length, so that blocks of
// kinds this client does not know are skipped whole.

#include <cstdint>
#include <span>

struct QxCommandStream;

struct QxCreateContextParams {
  uint8_t kind = 0;
  uint8_t contextId = 0;
  uint8_t mode = 0;
  uint16_t contextFlags = 0;
  uint8_t codec = 0;
  uint8_t colorFormat = 0;
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

struct QxUpdateContextParams {
  uint8_t kind = 0;
  uint8_t contextId = 0;
  uint8_t updateFlags = 0;
  uint16_t sequence = 0;
  uint16_t frameId = 0;
  uint16_t reference = 0;
  uint32_t payloadLength = 0;
  std::span<const uint8_t> payload;  // in the received buffer
};

bool validate_QX2_CREATE_LOSSTOLERANT_CONTEXT(QxCommandStream& stream, QxCreateContextParams& p);
bool validate_QX2_UPDATE_LOSSTOLERANT_CONTEXT(QxCommandStream& stream, QxUpdateContextParams& p);
