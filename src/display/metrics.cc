/*
 * Keeps one static record of counters that the receiving and decoding code adds to and the
 * renderer library reads. InitializeMetrics clears it and sets the starting transport and codec
 * name; the setters and counters then update single fields without a lock. Codec numbers are first
 * mapped to a class, which picks the slot in the per-class arrays. The byte rate comes from a
 * separate window that lives beside the record.
 */
#include "display/metrics.h"

#include <cstring>

#include "display/profile.h"
#include "trace/trace.h"
#include "win32/time.h"

namespace ovn::gfx {
namespace {

// Enough here because no field is used to publish other data; each addition is still atomic, so no
// count is lost between threads.
constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint64_t kRateWindowMs = 1000;

// Static storage starts out zeroed, so the record can be read before InitializeMetrics has run.
MetricsRecord record;
// The open one-second window of received bytes; not cleared with the record.
std::atomic<uint64_t> windowBytes{0};
// Starts at 0, so the first received buffer finds a huge elapsed time, stores a rate of 0 and
// opens the first real window.
std::atomic<uint64_t> windowStartMs{0};

// Video codec numbers.
constexpr uint32_t kCodecH264 = 6;
constexpr uint32_t kCodecH265 = 7;
constexpr uint32_t kCodecAv1 = 9;

// The class a codec number counts in, or kCodecClasses for none.
CodecClass ClassOf(int32_t codec) {
  switch (codec) {
    case 1:
    case 2:
    case 8:
      return kClassRunLength;
    case 3:
    case 4:
    case 5:
      return kClassJpeg;
    case 6:
      return kClassH264;
    case 7:
      return kClassH265;
    case 9:
      return kClassAv1;
    default:
      return kCodecClasses;
  }
}

// Writes all 32 bytes, zeros after the name, so that a shorter name leaves no tail of a longer
// one. A name of 32 characters or more fills the field without a terminator, which ReadCodecName
// supplies.
void StoreCodecName(const char* name) {
  const size_t length = std::strlen(name);
  for (size_t i = 0; i < kCodecNameBytes; ++i) {
    record.videoCodecName[i].store(i < length ? uint8_t(name[i]) : uint8_t{0}, kRelaxed);
  }
}

// Goes field by field because atomics cannot be assigned as a whole struct. A new field of the
// record has to be added here too, or it keeps its value across InitializeMetrics.
void ClearRecord() {
  auto clear = [](auto& field) { field.store(0, kRelaxed); };
  clear(record.frames);
  clear(record.reserved4);
  clear(record.receivedBytes);
  clear(record.receivedBytesPerSecond);
  for (uint32_t c = 0; c < kCodecClasses; ++c) {
    clear(record.encodedBytes[c]);
    clear(record.decodedPixels[c]);
    clear(record.decodedFrames[c]);
  }
  clear(record.textTrackingDraws);
  clear(record.textTrackingDeletes);
  for (auto& field : record.reserved152) clear(field);
  clear(record.videoCodec);
  for (auto& byte : record.videoCodecName) clear(byte);
  clear(record.hardwareDecoders);
  clear(record.softwareDecoders);
  clear(record.transport);
  clear(record.unreliableA);
  clear(record.unreliableB);
  clear(record.unreliableC);
  clear(record.unreliableD);
  clear(record.reserved228);
}

uint64_t SystemTimeMs() {
  constexpr uint64_t kFileTimeUnitsPerMs = 10'000;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // FILETIME counts units of 100 ns in two 32-bit halves; the high half is widened before the
  // shift so that its bits are not lost.
  return (uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) / kFileTimeUnitsPerMs;
}

}  // namespace

const char* TransportTypeName(uint32_t transport) {
  switch (transport) {
    case kTransportTcp:
      return "TCP";
    case kTransportNone:
      return "???";
    case kTransportVeltra:
      return "Veltra";
    default:
      return "Unknown";
  }
}

MetricsRecord& Metrics() {
  return record;
}

void InitializeMetrics(uint32_t transport) {
  // Traced before ClearRecord, which resets the transport to 0.
  DVQ_TRACE(DVQ_INFO, "InitializeMetrics: transport %s", TransportTypeName(record.transport.load(kRelaxed)));
  ClearRecord();
  // Only the name is preset; the videoCodec number stays 0 until SetMetricsCodecName is called.
  StoreCodecName("h264");
  record.transport.store(transport, kRelaxed);
  DVQ_TRACE(DVQ_INFO, "InitializeMetrics: transport now %s", TransportTypeName(transport));
}

void SetTransportType(uint32_t transport) {
  // Repeated calls with the same transport return here and leave no trace line.
  if (record.transport.load(kRelaxed) == transport) return;
  DVQ_TRACE(DVQ_INFO, "SetTransportType: %s", TransportTypeName(transport));
  record.transport.store(transport, kRelaxed);
}

void SetMetricsCodecName(uint32_t codec) {
  const char* name = codec == kCodecH264 ? "h264" : codec == kCodecH265 ? "h265" : codec == kCodecAv1 ? "AV1" : nullptr;
  // A codec other than 6, 7 or 9 leaves both the number and the name as they were.
  if (!name) return;
  record.videoCodec.store(codec, kRelaxed);
  StoreCodecName(name);
}

void SetDecoderCounts(uint16_t softwareCount, uint16_t hardwareCount) {
  record.softwareDecoders.store(softwareCount, kRelaxed);
  record.hardwareDecoders.store(hardwareCount, kRelaxed);
}

void AccountReceivedBytes(uint32_t bytes) {
  AccountReceivedBytes(bytes, SystemTimeMs());
}

void AccountReceivedBytes(uint32_t bytes, uint64_t nowMs) {
  // If the system clock is set back, the unsigned difference wraps to a huge value, which closes
  // the window as well. The divisor below is therefore at least 1000.
  const uint64_t elapsed = nowMs - windowStartMs.load(kRelaxed);
  if (elapsed < kRateWindowMs) {
    windowBytes.fetch_add(bytes, kRelaxed);
  } else {
    // The bytes of the call that closes a window count in the total only.
    record.receivedBytesPerSecond.store(uint32_t(windowBytes.load(kRelaxed) * kRateWindowMs / elapsed), kRelaxed);
    // The rate is scaled by the real length of the window: 500,000 bytes over 1,250 ms are stored
    // as 400,000 per second. It changes only when a buffer arrives, so it keeps its last value
    // while nothing is received.
    windowStartMs.store(nowMs, kRelaxed);
    windowBytes.store(0, kRelaxed);
  }
  // The total has 32 bits and wraps to 0 past 4,294,967,295.
  record.receivedBytes.fetch_add(bytes, kRelaxed);
}

// Adds to the frame counter; no byte count changes.
void AddFrameBytes(uint32_t frames) {
  record.frames.fetch_add(frames, kRelaxed);
}

void AddCodecBytes(int32_t codec, uint32_t bytes) {
  const CodecClass c = ClassOf(codec);
  if (c != kCodecClasses) record.encodedBytes[c].fetch_add(bytes, kRelaxed);
}

// Each call counts as one decoded frame whatever the pixel count, so it should be made once per
// picture. Codec numbers without a class count nowhere.
void AddCodecPixels(int32_t codec, uint32_t pixels) {
  const CodecClass c = ClassOf(codec);
  if (c == kCodecClasses) return;
  record.decodedPixels[c].fetch_add(pixels, kRelaxed);
  record.decodedFrames[c].fetch_add(1, kRelaxed);
}

void CountTextTrackingDraw() {
  record.textTrackingDraws.fetch_add(1, kRelaxed);
}

void CountTextTrackingDelete() {
  record.textTrackingDeletes.fetch_add(1, kRelaxed);
}

// Kinds 1 and 3 count in two fields, so B is a part of A, and D a part of C: kind 1 with count 3
// adds 3 to both A and B. The sequence is only traced, and other kinds change no counter.
void RecordUnreliablePacket(uint32_t sequence, uint32_t count, uint32_t kind) {
  DVQ_TRACE(DVQ_INFO, "RecordUnreliablePacket: sequence %u, count %u, kind %u", sequence, count, kind);
  switch (kind) {
    case 0:
      record.unreliableA.fetch_add(count, kRelaxed);
      break;
    case 1:
      record.unreliableA.fetch_add(count, kRelaxed);
      record.unreliableB.fetch_add(count, kRelaxed);
      break;
    case 2:
      record.unreliableC.fetch_add(count, kRelaxed);
      break;
    case 3:
      record.unreliableC.fetch_add(count, kRelaxed);
      record.unreliableD.fetch_add(count, kRelaxed);
      break;
    default:
      break;
  }
}

uint32_t GetProfileType(uint32_t videoCodec) {
  switch (videoCodec) {
    case kCodecH264:
      return kProfileH264;
    case kCodecH265:
      return kProfileH265;
    case kCodecAv1:
      return kProfileAv1;
    default:
      DVQ_TRACE(DVQ_ERROR, "GetProfileType: unknown video codec %u", videoCodec);
      // An unknown codec, such as the 0 of a freshly cleared record, is traced and timed as H.264,
      // so callers get a usable kind.
      return kProfileH264;
  }
}

// The array reference makes the caller supply 33 bytes, the last for the terminator. A name stored
// meanwhile by another thread can come out mixed.
void ReadCodecName(char (&name)[kCodecNameBytes + 1]) {
  for (size_t i = 0; i < kCodecNameBytes; ++i) name[i] = char(record.videoCodecName[i].load(kRelaxed));
  name[kCodecNameBytes] = 0;
}

}  // namespace ovn::gfx
