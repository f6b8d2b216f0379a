#pragma once
// The process-wide packet and frame metrics: what the session receives and decodes. The renderer library reads the
// record through the callback interface, so its layout is fixed. Every field is a relaxed atomic: readers on other
// threads see whole values, never a consistent snapshot across fields.

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace ovn::gfx {

template <typename T>
using MetricsField = std::atomic<T>;
static_assert(MetricsField<uint64_t>::is_always_lock_free && sizeof(MetricsField<uint64_t>) == 8);
static_assert(MetricsField<uint32_t>::is_always_lock_free && sizeof(MetricsField<uint32_t>) == 4);
static_assert(MetricsField<uint16_t>::is_always_lock_free && sizeof(MetricsField<uint16_t>) == 2);

// Codec classes, in the order of the record's per-class arrays.
enum CodecClass : uint32_t { kClassAv1, kClassH265, kClassH264, kClassJpeg, kClassRunLength, kCodecClasses };

inline constexpr size_t kCodecNameBytes = 32;

struct MetricsRecord {
  MetricsField<uint32_t> frames;
  MetricsField<uint32_t> reserved4;
  MetricsField<uint32_t> receivedBytes;
  MetricsField<uint32_t> receivedBytesPerSecond;
  MetricsField<uint64_t> encodedBytes[kCodecClasses];
  MetricsField<uint64_t> decodedPixels[kCodecClasses];
  MetricsField<uint64_t> decodedFrames[kCodecClasses];
  MetricsField<uint64_t> textTrackingDraws;
  MetricsField<uint64_t> textTrackingDeletes;
  MetricsField<uint64_t> reserved152[2];
  MetricsField<uint32_t> videoCodec;
  MetricsField<uint8_t> videoCodecName[kCodecNameBytes];
  MetricsField<uint16_t> hardwareDecoders;
  MetricsField<uint16_t> softwareDecoders;
  MetricsField<uint32_t> transport;
  MetricsField<uint32_t> unreliableA;
  MetricsField<uint32_t> unreliableB;
  MetricsField<uint32_t> unreliableC;
  MetricsField<uint32_t> unreliableD;
  MetricsField<uint32_t> reserved228;
};
static_assert(offsetof(MetricsRecord, encodedBytes) == 16);
static_assert(offsetof(MetricsRecord, decodedPixels) == 56);
static_assert(offsetof(MetricsRecord, decodedFrames) == 96);
static_assert(offsetof(MetricsRecord, textTrackingDraws) == 136);
static_assert(offsetof(MetricsRecord, videoCodec) == 168);
static_assert(offsetof(MetricsRecord, videoCodecName) == 172);
static_assert(offsetof(MetricsRecord, hardwareDecoders) == 204);
static_assert(offsetof(MetricsRecord, transport) == 208);
static_assert(offsetof(MetricsRecord, unreliableD) == 224);
static_assert(sizeof(MetricsRecord) == 232);

// Transport kinds.
enum TransportKind : uint32_t {
  kTransportNone = 0,
  kTransportTcp = 1,
  kTransportVeltra = 2,  // UDP-based
};
const char* TransportTypeName(uint32_t transport);

MetricsRecord& Metrics();

void InitializeMetrics(uint32_t transport);
void SetTransportType(uint32_t transport);
void SetMetricsCodecName(uint32_t codec);
void SetDecoderCounts(uint16_t softwareCount, uint16_t hardwareCount);
// Counts a received buffer and, once a second, the byte rate. nowMs is the system time in milliseconds.
void AccountReceivedBytes(uint32_t bytes);
void AccountReceivedBytes(uint32_t bytes, uint64_t nowMs);
void AddFrameBytes(uint32_t frames);
void AddCodecBytes(int32_t codec, uint32_t bytes);
void AddCodecPixels(int32_t codec, uint32_t pixels);
void CountTextTrackingDraw();
void CountTextTrackingDelete();
void RecordUnreliablePacket(uint32_t sequence, uint32_t count, uint32_t kind);
// The profile kind of a video codec (ProfileKind).
uint32_t GetProfileType(uint32_t videoCodec);

// The current video codec's name as it stands in the record.
void ReadCodecName(char (&name)[kCodecNameBytes + 1]);

}  // namespace ovn::gfx
