#include "protocol/capabilities/capability_table.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/byte_reader.h"
#include "trace/trace.h"

namespace {

using Record = QxCapabilityRecord;
using Payload = std::span<const uint8_t>;
using base::ByteReader;
using base::ByteWriter;

constexpr uint32_t kThresholdScale = 1000;
constexpr uint32_t kMonitorHeaderLength = 8;
constexpr uint32_t kMonitorRecordLength = 16;
constexpr uint8_t kDpiFirstArray = 1;
constexpr uint8_t kDpiSecondArray = 2;
constexpr uint32_t kMaxProfile = 4;
constexpr uint8_t kLowThreeBits = 0x07;
constexpr uint8_t kLowFourBits = 0x0F;

// Capabilities whose presence is all they say.
template <uint8_t Record::*Flag>
bool ParseFlag(Payload, Record& r) {
  r.*Flag = 1;
  return true;
}
template <uint8_t Record::*Flag>
bool FlagPresent(const Record& r) {
  return r.*Flag != 0;
}
void WriteNothing(const Record&, ByteWriter&) {}

template <uint8_t Record::*Flag>
constexpr QxCapabilityRow FlagRow(const char* name) {
  return {name, &ParseFlag<Flag>, &FlagPresent<Flag>, &WriteNothing};
}

// Flag words: a present flag and a u32 of flags.
template <Record::FlagWord Record::*Word>
bool ParseFlagsCap(Payload p, Record& r) {
  ByteReader in(p);
  uint32_t flags = 0;
  if (!in.ReadU32(flags)) return false;
  r.*Word = {1, flags};
  return true;
}
template <Record::FlagWord Record::*Word>
bool FlagsPresent(const Record& r) {
  return (r.*Word).present != 0;
}
template <Record::FlagWord Record::*Word>
void WriteCapWithFlags(const Record& r, ByteWriter& out) {
  out.U32((r.*Word).flags);
}
template <Record::FlagWord Record::*Word>
constexpr QxCapabilityRow FlagWordRow(const char* name) {
  return {name, &ParseFlagsCap<Word>, &FlagsPresent<Word>, &WriteCapWithFlags<Word>};
}

// Codec-word bits of ids 4 and 6.
template <uint32_t Bit>
bool ParseCodecBit(Payload, Record& r) {
  r.codecs |= Bit;
  return true;
}
template <uint32_t Bit>
bool CodecBitPresent(const Record& r) {
  return (r.codecs & Bit) != 0;
}

bool ParseSsbCap(Payload p, Record& r) {
  ByteReader in(p);
  uint8_t first = 0, second = 0;
  if (!in.ReadU8(first) || !in.ReadU8(second)) return false;
  r.ssb = {1, first, second};
  return true;
}
void WriteSsbCap(const Record& r, ByteWriter& out) {
  out.U8(r.ssb.first).U8(r.ssb.second);
}

bool ParseOssCap(Payload p, Record& r) {
  ByteReader in(p);
  auto& oss = r.oss;
  uint8_t memoryPower = 0;
  uint16_t maxSurfaces = 0, firstLimit = 0, secondLimit = 0;
  uint8_t bitSet = 0, first = 0, second = 0;
  if (!in.ReadU16(maxSurfaces) || !in.ReadU8(bitSet) || !in.ReadU8(first) || !in.ReadU8(second) ||
      !in.ReadU8(memoryPower) || !in.ReadU16(firstLimit) || !in.ReadU16(secondLimit))
    return false;
  oss = {1, maxSurfaces, bitSet, first, second, 1u << (memoryPower & 31), firstLimit, secondLimit};
  return true;
}
void WriteOssCap(const Record& r, ByteWriter& out) {
  const auto& oss = r.oss;
  const uint8_t memoryPower = oss.totalMemory ? static_cast<uint8_t>(std::bit_width(oss.totalMemory) - 1) : 0;
  out.U16(oss.maxSurfaces).U8(oss.bitSet).U8(oss.firstParameter).U8(oss.secondParameter).U8(memoryPower);
  out.U16(oss.firstLimit).U16(oss.secondLimit);
}

bool ParseJpegThresholdOverrideCap(Payload p, Record& r) {
  ByteReader in(p);
  uint16_t threshold = 0;
  if (!in.ReadU16(threshold)) return false;
  r.jpegThreshold = {1, static_cast<uint16_t>(threshold * kThresholdScale)};
  return true;
}
void WriteJpegThresholdOverrideCap(const Record& r, ByteWriter& out) {
  out.U16(static_cast<uint16_t>(r.jpegThreshold.value / kThresholdScale));
}

bool ParseQxCodecsCap(Payload p, Record& r) {
  r.codecs &= ~Record::kQxCodecsMask;
  ByteReader in(p);
  uint32_t bits = 0;
  if (!in.ReadU32(bits)) return false;
  r.codecs |= (bits & 0x3F) << Record::kQxCodecsShift;
  return true;
}
bool QxCodecsPresent(const Record& r) {
  return (r.codecs & Record::kQxCodecsMask) != 0;
}
void WriteQxCodecsCap(const Record& r, ByteWriter& out) {
  out.U32((r.codecs & Record::kQxCodecsMask) >> Record::kQxCodecsShift);
}

bool ParseLvbCheckCap(Payload p, Record& r) {
  ByteReader in(p);
  auto& lvb = r.lvbCheck;
  std::array<uint8_t, 4> bytes{};
  uint32_t first = 0, second = 0;
  if (!in.CopyBytes(bytes.data(), bytes.size()) || !in.ReadU32(first) || !in.ReadU32(second)) return false;
  lvb = {1, bytes, first, second};
  return true;
}
void WriteLvbCheckCap(const Record& r, ByteWriter& out) {
  out.Bytes(r.lvbCheck.bytes.data(), r.lvbCheck.bytes.size()).U32(r.lvbCheck.first).U32(r.lvbCheck.second);
}

bool ParseFrameMetricsCap(Payload p, Record& r) {
  ByteReader in(p);
  uint8_t first = 0, second = 0;
  if (!in.ReadU8(first) || !in.ReadU8(second)) return false;
  r.frameMetrics = {1, first, second};
  return true;
}
void WriteFrameMetricsCap(const Record& r, ByteWriter& out) {
  out.U8(r.frameMetrics.first).U8(r.frameMetrics.second);
}

Record::Edges ReadEdges(ByteReader& in) {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
  in.ReadI16(left);
  in.ReadI16(top);
  in.ReadI16(right);
  in.ReadI16(bottom);
  return {left, top, right, bottom};
}
void WriteEdges(const Record::Edges& e, ByteWriter& out) {
  out.I16(static_cast<int16_t>(e.left)).I16(static_cast<int16_t>(e.top));
  out.I16(static_cast<int16_t>(e.right)).I16(static_cast<int16_t>(e.bottom));
}

// Present as soon as it is seen; a payload too short for its monitors leaves it without any.
bool ParseMonitorInfoCap(Payload p, Record& r) {
  auto& m = r.monitors;
  m.present = 1;
  if (p.size() < kMonitorHeaderLength) return false;
  const uint8_t count = std::min<uint8_t>(p[4], Record::kMaxMonitors);
  if (p.size() < kMonitorHeaderLength + kMonitorRecordLength * count) return false;
  m.count = count;
  m.primary = p[5] < count ? p[5] : 0;
  m.preferredLaunch = p[6] < count ? p[6] : m.primary;
  ByteReader in(p.subspan(kMonitorHeaderLength));
  for (uint8_t i = 0; i < count; ++i) {
    m.first[i] = ReadEdges(in);
    m.second[i] = ReadEdges(in);
  }
  return true;
}
void WriteMonitorInfoCap(const Record& r, ByteWriter& out) {
  const auto& m = r.monitors;
  out.U32(kMonitorHeaderLength).U8(m.count).U8(m.primary).U8(m.preferredLaunch).U8(m.fourth);
  for (uint8_t i = 0; i < std::min<uint8_t>(m.count, Record::kMaxMonitors); ++i) {
    WriteEdges(m.first[i], out);
    WriteEdges(m.second[i], out);
  }
}

// Ids 19 and 20 have no present flag: a value of 0 is absence.
template <uint32_t Record::*Value>
bool ParseValueCap(Payload p, Record& r) {
  ByteReader in(p);
  return in.ReadU32(r.*Value);
}
template <uint32_t Record::*Value>
bool ValuePresent(const Record& r) {
  return r.*Value != 0;
}
template <uint32_t Record::*Value>
void WriteValueCap(const Record& r, ByteWriter& out) {
  out.U32(r.*Value);
}

uint32_t KnownProfile(uint32_t profile) {
  return profile >= 1 && profile <= kMaxProfile ? profile : 0;
}
bool ParseQuillexProfileCap(Payload p, Record& r) {
  ByteReader in(p);
  uint32_t profile = 0;
  const bool complete = in.ReadU32(profile);
  r.profile = {1, KnownProfile(profile)};
  return complete;
}
void WriteQuillexProfileCap(const Record& r, ByteWriter& out) {
  out.U32(KnownProfile(r.profile.value));
}

bool ParseH264ProfilesCap(Payload p, Record& r) {
  if (p.size() < 4) return false;
  r.h264Profiles = {1, static_cast<uint16_t>(p[0] & kLowThreeBits), static_cast<uint16_t>(p[2] & kLowThreeBits)};
  return true;
}
void WriteH264ProfilesCap(const Record& r, ByteWriter& out) {
  out.U16(r.h264Profiles.first & kLowThreeBits).U16(r.h264Profiles.second & kLowThreeBits);
}

// Ids 26 and 35 accept exactly one byte.
bool ParseImageDirtyRegionCap(Payload p, Record& r) {
  if (p.size() != 1) {
    DVQ_TRACE(DVQ_ERROR, "ParseImageDirtyRegionCap: payload of %zu bytes, not 1", p.size());
    return false;
  }
  r.imageDirtyRegion = {1, p[0]};
  return true;
}
void WriteImageDirtyRegionCap(const Record& r, ByteWriter& out) {
  out.U8(r.imageDirtyRegion.value);
}

bool ParseClientFPSLimitV2Cap(Payload p, Record& r) {
  if (p.size() != 1) {
    DVQ_TRACE(DVQ_ERROR, "ParseClientFPSLimitV2Cap: payload of %zu bytes, not 1", p.size());
    return false;
  }
  r.fpsLimitV2 = {1, p[0]};
  return true;
}
void WriteClientFPSLimitV2Cap(const Record& r, ByteWriter& out) {
  out.U8(r.fpsLimitV2.limit);
}

bool ParseTextTrackingCap(Payload p, Record& r) {
  ByteReader in(p);
  uint16_t value = 0;
  if (!in.ReadU16(value)) return false;
  r.textTracking = {1, value};
  return true;
}
void WriteTextTrackingCap(const Record& r, ByteWriter& out) {
  out.U16(r.textTracking.value);
}

bool ParseSmallFrameCap(Payload p, Record& r) {
  ByteReader in(p);
  uint8_t first = 0, second = 0;
  uint32_t third = 0;
  if (!in.ReadU8(first) || !in.ReadU8(second) || !in.ReadU32(third)) return false;
  r.smallFrame = {1, first, second, third};
  return true;
}
void WriteSmallFrameCap(const Record& r, ByteWriter& out) {
  out.U8(r.smallFrame.first).U8(r.smallFrame.second).U32(r.smallFrame.third);
}

bool ParseH264ColorFormatCap(Payload p, Record& r) {
  if (p.size() < 2) return false;
  const uint16_t bits = p[0] & kLowFourBits;
  if (bits) r.h264ColorFormat = {1, bits};
  return true;
}
void WriteH264ColorFormatCap(const Record& r, ByteWriter& out) {
  out.U8(static_cast<uint8_t>(r.h264ColorFormat.bits & kLowFourBits)).U8(0);
}

bool ParseDpiCap(Payload p, Record& r) {
  if (p.size() < 4) return false;
  const uint8_t arrays = p[0];
  const uint8_t count = std::min<uint8_t>(p[2], Record::kMaxMonitors);
  const bool hasFirst = arrays & kDpiFirstArray, hasSecond = arrays & kDpiSecondArray;
  if (p.size() < 4u + (hasFirst + hasSecond) * 2u * count) return false;
  auto& dpi = r.dpi;
  dpi.arrays = arrays;
  dpi.count = count;
  ByteReader in(p.subspan(4));
  for (uint8_t i = 0; i < count && hasFirst; ++i) in.ReadU16(dpi.first[i]);
  for (uint8_t i = 0; i < count && hasSecond; ++i) in.ReadU16(dpi.second[i]);
  dpi.present = 1;
  return true;
}
void WriteDpiCap(const Record& r, ByteWriter& out) {
  const auto& dpi = r.dpi;
  const uint8_t arrays = dpi.arrays & (kDpiFirstArray | kDpiSecondArray);
  const uint8_t count = std::min<uint8_t>(dpi.count, Record::kMaxMonitors);
  out.U8(arrays).U8(0).U8(count).U8(0);
  for (uint8_t i = 0; i < count && (arrays & kDpiFirstArray); ++i) out.U16(dpi.first[i]);
  for (uint8_t i = 0; i < count && (arrays & kDpiSecondArray); ++i) out.U16(dpi.second[i]);
}

bool ParsePartialScreenVideoCodecCap(Payload p, Record& r) {
  ByteReader in(p);
  uint8_t first = 0, second = 0;
  uint16_t third = 0, fourth = 0;
  if (!in.ReadU8(first) || !in.ReadU8(second) || !in.ReadU16(third) || !in.ReadU16(fourth)) return false;
  r.partialScreenVideo = {1, first, second, third, fourth};
  return true;
}
void WritePartialScreenVideoCodecCap(const Record& r, ByteWriter& out) {
  const auto& v = r.partialScreenVideo;
  out.U8(v.first).U8(v.second).U16(v.third).U16(v.fourth);
}

bool ParsePreferredGraphicsModeCap(Payload p, Record& r) {
  ByteReader in(p);
  uint16_t mode = 0;
  uint32_t second = 0;
  if (!in.ReadU16(mode) || !in.ReadU32(second)) return false;
  r.preferredGraphicsMode = {1, mode, second};
  return true;
}
void WritePreferredGraphicsModeCap(const Record& r, ByteWriter& out) {
  out.U16(r.preferredGraphicsMode.mode).U32(r.preferredGraphicsMode.second);
}

bool ParseLossTolerantContextCap(Payload p, Record& r) {
  ByteReader in(p);
  std::array<uint32_t, 4> values{};
  for (auto& v : values)
    if (!in.ReadU32(v)) return false;
  r.lossTolerantContext = {1, values};
  return true;
}
void WriteLossTolerantContextCap(const Record& r, ByteWriter& out) {
  for (uint32_t v : r.lossTolerantContext.values) out.U32(v);
}

bool ParseImageScalingCap(Payload p, Record& r) {
  ByteReader in(p);
  std::array<uint16_t, 6> values{};
  uint32_t last = 0;
  for (auto& v : values)
    if (!in.ReadU16(v)) return false;
  if (!in.ReadU32(last)) return false;
  r.imageScaling = {1, values, last};
  return true;
}
void WriteImageScalingCap(const Record& r, ByteWriter& out) {
  for (uint16_t v : r.imageScaling.values) out.U16(v);
  out.U32(r.imageScaling.last);
}

// Presence of the structured capabilities, by their own present flag.
#define VDQX_PRESENT(field) [](const Record& r) { return r.field.present != 0; }

const std::array<QxCapabilityRow, Record::kHighestId + 1> kTable = [] {
  std::array<QxCapabilityRow, Record::kHighestId + 1> t{};
  t[Record::kSsb] = {"SsbCap", &ParseSsbCap, VDQX_PRESENT(ssb), &WriteSsbCap};
  t[Record::kOss] = {"OssCap", &ParseOssCap, VDQX_PRESENT(oss), &WriteOssCap};
  t[Record::kPalNoRedraw] = FlagRow<&Record::palNoRedraw>("PalNoRedrawCap");
  t[Record::k2dRleV2Codec] = {"2dRleV2CodecCap", &ParseCodecBit<Record::kCodec2dRleV2>,
                              &CodecBitPresent<Record::kCodec2dRleV2>, &WriteNothing};
  t[Record::kJpegCodec] = {"JpegCodecCap", &ParseCodecBit<Record::kCodecJpeg>, &CodecBitPresent<Record::kCodecJpeg>,
                           &WriteNothing};
  t[Record::kQxReducerActivation] = FlagRow<&Record::reducerActivation>("QxReducerActivationCap");
  t[Record::kCapabilitiesUpdate] = FlagRow<&Record::capabilitiesUpdate>("CapabilitiesUpdateCap");
  t[Record::kFlitviewResizeImage] = FlagRow<&Record::resizeImage>("FlitviewResizeImageCap");
  t[Record::kJpegThresholdOverride] = {"JpegThresholdOverrideCap", &ParseJpegThresholdOverrideCap,
                                       VDQX_PRESENT(jpegThreshold), &WriteJpegThresholdOverrideCap};
  t[Record::kSegmentDrawing] = FlagRow<&Record::segmentDrawing>("SegmentDrawingCap");
  t[Record::kHotBitmapCacheJpegFix] = FlagRow<&Record::hotBitmapCacheJpegFix>("HotBitmapCacheJpegFixCap");
  t[Record::kQxCodecs] = {"QxCodecsCap", &ParseQxCodecsCap, &QxCodecsPresent, &WriteQxCodecsCap};
  t[Record::kEndOfFrame] = FlagRow<&Record::endOfFrame>("EndOfFrameCap");
  t[Record::kLvbCheck] = {"LvbCheckCap", &ParseLvbCheckCap, VDQX_PRESENT(lvbCheck), &WriteLvbCheckCap};
  t[Record::kFrameMetrics] = {"FrameMetricsCap", &ParseFrameMetricsCap, VDQX_PRESENT(frameMetrics),
                              &WriteFrameMetricsCap};
  t[Record::kMonitorInfo] = {"MonitorInfoCap", &ParseMonitorInfoCap, VDQX_PRESENT(monitors), &WriteMonitorInfoCap};
  t[Record::kHashHandles] = FlagRow<&Record::hashHandles>("HashHandlesCap");
  t[Record::kModeUpdateStyle] = {"ModeUpdateStyleCap", &ParseValueCap<&Record::modeUpdateStyle>,
                                 &ValuePresent<&Record::modeUpdateStyle>, &WriteValueCap<&Record::modeUpdateStyle>};
  t[Record::kGdiPlus] = {"GdiPlusCap", &ParseValueCap<&Record::gdiPlus>, &ValuePresent<&Record::gdiPlus>,
                         &WriteValueCap<&Record::gdiPlus>};
  t[Record::kAtomicDisplay] = FlagRow<&Record::atomicDisplay>("AtomicDisplayCap");
  t[Record::kH264ModeChange] = FlagRow<&Record::h264ModeChange>("H264ModeChangeCap");
  t[Record::kQuillexProfile] = {"QuillexProfileCap", &ParseQuillexProfileCap, VDQX_PRESENT(profile),
                                &WriteQuillexProfileCap};
  t[Record::kH264Profiles] = {"H264ProfilesCap", &ParseH264ProfilesCap, VDQX_PRESENT(h264Profiles),
                              &WriteH264ProfilesCap};
  t[Record::kEnhancedModeChange] = FlagRow<&Record::enhancedModeChange>("EnhancedModeChangeCap");
  t[Record::kImageDirtyRegion] = {"ImageDirtyRegionCap", &ParseImageDirtyRegionCap, VDQX_PRESENT(imageDirtyRegion),
                                  &WriteImageDirtyRegionCap};
  t[Record::kTextTracking] = {"TextTrackingCap", &ParseTextTrackingCap, VDQX_PRESENT(textTracking),
                              &WriteTextTrackingCap};
  t[Record::kClientFpsLimit] = FlagRow<&Record::clientFpsLimit>("ClientFPSLimitCap");
  t[Record::kSmallFrame] = {"SmallFrameCap", &ParseSmallFrameCap, VDQX_PRESENT(smallFrame), &WriteSmallFrameCap};
  t[Record::kH264ColorFormat] = {"H264ColorFormatCap", &ParseH264ColorFormatCap, VDQX_PRESENT(h264ColorFormat),
                                 &WriteH264ColorFormatCap};
  t[Record::k32BitCursor] = FlagRow<&Record::cursor32Bit>("32BitCursorCap");
  t[Record::kDpi] = {"DpiCap", &ParseDpiCap, VDQX_PRESENT(dpi), &WriteDpiCap};
  t[Record::kPartialScreenVideoCodec] = {"PartialScreenVideoCodecCap", &ParsePartialScreenVideoCodecCap,
                                         VDQX_PRESENT(partialScreenVideo), &WritePartialScreenVideoCodecCap};
  t[Record::kAvoidCache] = FlagRow<&Record::avoidCache>("AvoidCacheCap");
  t[Record::kClientFpsLimitV2] = {"ClientFPSLimitV2Cap", &ParseClientFPSLimitV2Cap, VDQX_PRESENT(fpsLimitV2),
                                  &WriteClientFPSLimitV2Cap};
  t[Record::kPreferredGraphicsMode] = {"PreferredGraphicsModeCap", &ParsePreferredGraphicsModeCap,
                                       VDQX_PRESENT(preferredGraphicsMode), &WritePreferredGraphicsModeCap};
  t[Record::kFlags37] = FlagWordRow<&Record::flags37>("FlagsCap37");
  t[Record::kLossTolerantContext] = {"LossTolerantContextCap", &ParseLossTolerantContextCap,
                                     VDQX_PRESENT(lossTolerantContext), &WriteLossTolerantContextCap};
  t[Record::kVideoCodecWithOss] = FlagRow<&Record::videoCodecWithOss>("VideoCodecWithOssCap");
  t[Record::kSyncPoint] = FlagRow<&Record::syncPoint>("SyncPointCap");
  t[Record::kLossTolerantSupport] = FlagRow<&Record::lossTolerantSupport>("LossTolerantSupportCap");
  t[Record::kFlags42] = FlagWordRow<&Record::flags42>("FlagsCap42");
  t[Record::kFlags43] = FlagWordRow<&Record::flags43>("FlagsCap43");
  t[Record::kFlags44] = FlagWordRow<&Record::flags44>("FlagsCap44");
  t[Record::kImageScaling] = {"ImageScalingCap", &ParseImageScalingCap, VDQX_PRESENT(imageScaling),
                              &WriteImageScalingCap};
  t[Record::kFlags46] = FlagWordRow<&Record::flags46>("FlagsCap46");
  t[Record::kFlags47] = FlagWordRow<&Record::flags47>("FlagsCap47");
  return t;
}();
#undef VDQX_PRESENT

}  // namespace

const std::array<QxCapabilityRow, QxCapabilityRecord::kHighestId + 1>& QxCapabilityTable() {
  return kTable;
}

bool WriteCapability(uint16_t id, const QxCapabilityRecord& record, uint8_t* output, uint32_t* size) {
  if (id > QxCapabilityRecord::kHighestId || !kTable[id].write) return false;
  const QxCapabilityRow& row = kTable[id];
  if (!size) {
    DVQ_TRACE(DVQ_ERROR, "Write%s: no size", row.name);
    return false;
  }
  if (!row.present(record)) return false;
  ByteWriter payload;
  row.write(record, payload);
  const auto needed = static_cast<uint32_t>(payload.Size());
  if (output) {
    if (*size < needed) {
      DVQ_TRACE(DVQ_ERROR, "Write%s: %u bytes of room for %u", row.name, *size, needed);
      return false;
    }
    if (needed) std::memcpy(output, payload.Data().data(), needed);
  }
  *size = needed;
  return true;
}
