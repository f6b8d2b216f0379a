#pragma once
// Capability blocks on the wire: [u8 more blocks][u8 entry count][u16 header length >= 4], then entries
// [u16 length, counting its 4 header bytes][u16 id][payload]. The client writes one block; a reader takes any number.

#include <cstdint>
#include <span>

#include "protocol/capabilities/capability_record.h"

// Zeroes the record and fills it from the blocks. False at the first structural error, with what came before kept.
bool ParseCapabilities(std::span<const uint8_t> data, QxCapabilityRecord& record);
// ParseCapabilities that refuses empty data and traces the record it made.
bool QxParseCaps(std::span<const uint8_t> data, QxCapabilityRecord& record);

// Writes the record's present capabilities as one block and answers its size. Writes nothing when the output is null
// or smaller than the size; answers 0 when no capability is present.
uint32_t QxWriteAllCaps(uint8_t* output, uint32_t outputSize, const QxCapabilityRecord& record);
// The same, for callers that name the record first.
uint32_t QxWriteAllCaps(const QxCapabilityRecord& record, uint8_t* output, uint32_t outputSize);

// Traces every capability of the record at information level.
void QxDumpCaps(const QxCapabilityRecord& record);
