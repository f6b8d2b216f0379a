#include "decoders/h264_access_units.h"

#include <cstring>

namespace decoders {
namespace {

enum NalType : uint8_t {
  kNalSlice = 1,
  kNalIdrSlice = 5,
  kNalSei = 6,
  kNalSequenceParameters = 7,
  kNalPictureParameters = 8,
  kNalAccessUnitDelimiter = 9,
  kNalFirstReservedPrefix = 14,
  kNalLastReservedPrefix = 18,
};
constexpr uint8_t kNalTypeMask = 0x1F;
// The slice header begins with first_mb_in_slice as an Exp-Golomb number: a leading 1 bit is the value 0, the
// first slice of a picture.
constexpr uint8_t kFirstSliceBit = 0x80;

// Where the start code at or after from begins (its first zero), and where its NAL unit begins. A start code ends in
// a byte 1 after two zeros, and ones are rare in coded data: memchr finds them, and each is checked behind.
bool NextStartCode(std::span<const uint8_t> data, size_t from, size_t& codeStart, size_t& nalStart) {
  for (size_t one = from + 2; one < data.size(); ++one) {
    const auto* found = static_cast<const uint8_t*>(std::memchr(data.data() + one, 1, data.size() - one));
    if (!found) return false;
    one = size_t(found - data.data());
    if (data[one - 1] != 0 || data[one - 2] != 0) continue;
    const size_t i = one - 2;
    codeStart = (i > 0 && data[i - 1] == 0) ? i - 1 : i;
    nalStart = one + 1;
    return true;
  }
  return false;
}

bool StartsAccessUnit(uint8_t type, std::span<const uint8_t> nal) {
  if (type == kNalSei || type == kNalSequenceParameters || type == kNalPictureParameters ||
      type == kNalAccessUnitDelimiter || (type >= kNalFirstReservedPrefix && type <= kNalLastReservedPrefix))
    return true;
  if (type == kNalSlice || type == kNalIdrSlice) return nal.size() > 1 && (nal[1] & kFirstSliceBit);
  return false;
}

}  // namespace

std::vector<H264AccessUnit> SplitH264AccessUnits(std::span<const uint8_t> data) {
  std::vector<H264AccessUnit> units;
  size_t unitStart = 0;
  bool unitHasSlice = false;
  size_t codeStart = 0;
  size_t nalStart = 0;
  size_t from = 0;
  while (NextStartCode(data, from, codeStart, nalStart)) {
    from = nalStart;
    if (nalStart >= data.size()) break;
    const uint8_t type = data[nalStart] & kNalTypeMask;
    if (unitHasSlice && StartsAccessUnit(type, data.subspan(nalStart))) {
      units.push_back({data.subspan(unitStart, codeStart - unitStart), true});
      unitStart = codeStart;
      unitHasSlice = false;
    }
    if (type == kNalSlice || type == kNalIdrSlice) unitHasSlice = true;
  }
  units.push_back({data.subspan(unitStart), unitHasSlice});
  return units;
}

}  // namespace decoders
