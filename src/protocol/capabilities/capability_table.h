#pragma once
// QxCapabilityTable: for every capability id, how its payload is parsed into a QxCapabilityRecord and written back.
// The block walks (capability_blocks.h) are the only users; the rows are the wire layouts of the payloads.

#include <array>
#include <cstdint>
#include <span>

#include "base/byte_writer.h"
#include "protocol/capabilities/capability_record.h"

struct QxCapabilityRow {
  const char* name = nullptr;  // the capability's name, e.g. "OssCap"; null for unused ids
  // Sets the present flag and fields from a payload; false when it is too short (callers ignore the answer).
  bool (*parse)(std::span<const uint8_t> payload, QxCapabilityRecord& record) = nullptr;
  // Whether the record carries the capability, and so whether write has anything to send.
  bool (*present)(const QxCapabilityRecord& record) = nullptr;
  // Appends the payload of a present capability.
  void (*write)(const QxCapabilityRecord& record, base::ByteWriter& out) = nullptr;
};

// Rows 0 to 47, indexed by id; rows 0 and 5 are empty.
const std::array<QxCapabilityRow, QxCapabilityRecord::kHighestId + 1>& QxCapabilityTable();

// The write operation of one id: with output null the size is asked for; with output given, the payload is written
// when it fits. False when the capability is absent or the output is too small.
bool WriteCapability(uint16_t id, const QxCapabilityRecord& record, uint8_t* output, uint32_t* size);
