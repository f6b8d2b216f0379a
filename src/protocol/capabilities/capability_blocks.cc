#include "protocol/capabilities/capability_blocks.h"

#include <string>

#include "base/byte_reader.h"
#include "base/byte_writer.h"
#include "protocol/capabilities/capability_table.h"
#include "trace/trace.h"

namespace {

constexpr uint16_t kMinBlockHeader = 4;
constexpr uint16_t kEntryHeader = 4;
constexpr uint32_t kMaxEntriesInBlock = 255;

bool Fail(const char* what, size_t position) {
  DVQ_TRACE(DVQ_ERROR, "ParseCapabilities: %s at byte %zu", what, position);
  return false;
}

}  // namespace

bool ParseCapabilities(std::span<const uint8_t> data, QxCapabilityRecord& record) {
  record = {};
  if (data.size() < kMinBlockHeader) {
    DVQ_TRACE(DVQ_ERROR, "ParseCapabilities: %zu bytes are too few for a block", data.size());
    return false;
  }
  const auto& table = QxCapabilityTable();
  base::ByteReader in(data);
  for (;;) {
    const size_t blockStart = in.Position();
    uint8_t moreBlocks = 0, count = 0;
    uint16_t headerLength = 0;
    if (!in.ReadU8(moreBlocks) || !in.ReadU8(count) || !in.ReadU16(headerLength))
      return Fail("short block", blockStart);
    if (headerLength < kMinBlockHeader) return Fail("block header shorter than 4", blockStart);
    if (!in.Seek(blockStart + headerLength)) return Fail("block header past the end", blockStart);
    for (uint32_t entry = 0; entry < count; ++entry) {
      const size_t entryStart = in.Position();
      uint16_t length = 0, id = 0;
      if (!in.ReadU16(length) || !in.ReadU16(id)) return Fail("short entry", entryStart);
      if (length < kEntryHeader) return Fail("entry shorter than its header", entryStart);
      std::span<const uint8_t> payload;
      if (!in.ReadBytes(length - kEntryHeader, payload)) return Fail("entry past the end", entryStart);
      if (id >= 1 && id <= QxCapabilityRecord::kHighestId && table[id].parse) {
        table[id].parse(payload, record);
        DVQ_TRACE(DVQ_INFO, "ParseCapabilities: id %u, %zu payload bytes", id, payload.size());
      }
    }
    if (!moreBlocks) return true;
  }
}

bool QxParseCaps(std::span<const uint8_t> data, QxCapabilityRecord& record) {
  if (data.empty() || !data.data()) {
    DVQ_TRACE(DVQ_ERROR, "QxParseCaps: no capability data");
    return false;
  }
  if (!ParseCapabilities(data, record)) {
    DVQ_TRACE(DVQ_ERROR, "QxParseCaps: the capability blocks were refused");
    return false;
  }
  QxDumpCaps(record);
  return true;
}

uint32_t QxWriteAllCaps(uint8_t* output, uint32_t outputSize, const QxCapabilityRecord& record) {
  uint32_t total = kMinBlockHeader;
  uint32_t entries = 0;
  for (uint16_t id = 1; id <= QxCapabilityRecord::kHighestId; ++id) {
    uint32_t size = 0;
    if (!WriteCapability(id, record, nullptr, &size)) continue;
    total += size + kEntryHeader;
    ++entries;
  }
  if (entries == 0) return 0;
  if (!output || outputSize < total) return total;

  // At most 47 ids, so the count always fits the block's byte.
  static_assert(QxCapabilityRecord::kHighestId <= kMaxEntriesInBlock);
  base::ByteWriter header;
  header.U8(0).U8(static_cast<uint8_t>(entries)).U16(kMinBlockHeader);
  std::copy(header.Data().begin(), header.Data().end(), output);
  uint32_t position = kMinBlockHeader;
  for (uint16_t id = 1; id <= QxCapabilityRecord::kHighestId; ++id) {
    uint32_t size = total - position - kEntryHeader;
    if (!WriteCapability(id, record, output + position + kEntryHeader, &size)) continue;
    base::ByteWriter entry;
    entry.U16(static_cast<uint16_t>(size + kEntryHeader)).U16(id);
    std::copy(entry.Data().begin(), entry.Data().end(), output + position);
    position += size + kEntryHeader;
  }
  return total;
}

uint32_t QxWriteAllCaps(const QxCapabilityRecord& record, uint8_t* output, uint32_t outputSize) {
  return QxWriteAllCaps(output, outputSize, record);
}

void QxDumpCaps(const QxCapabilityRecord& record) {
  if (!trace::Enabled(trace::DVQ_INFO)) return;
  const auto& table = QxCapabilityTable();
  for (uint16_t id = 1; id <= QxCapabilityRecord::kHighestId; ++id) {
    if (!table[id].name) continue;
    if (!table[id].present(record)) {
      DVQ_TRACE(DVQ_INFO, "capability %u %s: absent", id, table[id].name);
      continue;
    }
    base::ByteWriter payload;
    table[id].write(record, payload);
    std::string hex;
    for (uint8_t byte : payload.Data()) {
      static constexpr char kDigits[] = "0123456789abcdef";
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    DVQ_TRACE(DVQ_INFO, "capability %u %s: present %s", id, table[id].name, hex.c_str());
  }
}
