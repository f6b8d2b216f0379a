#pragma once
// The encoded test streams: their access units as the ffmpeg demuxers cut them, and the pictures the ffmpeg program
// decoded from them.

#include <cstdint>
#include <string>
#include <vector>

namespace videotest {

struct AccessUnit {
  std::vector<uint8_t> bytes;
  bool key = false;
};

struct Fixture {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t chromaShiftX = 1;  // 0 for 4:4:4
  uint32_t chromaShiftY = 1;  // 0 for 4:2:2 and 4:4:4
  uint32_t bitDepth = 8;
};

// The streams that the build made, one per codec, sampling and depth.
const std::vector<Fixture>& AllFixtures();
const Fixture& FixtureNamed(const std::string& name);

std::vector<AccessUnit> ReadAccessUnits(const Fixture& fixture);
// The ffmpeg program's picture number index: the three planes one after the other, without padding.
std::vector<uint8_t> ExpectedPlanes(const Fixture& fixture, size_t index);
// The same picture as BGRA.
std::vector<uint8_t> ExpectedBgra(const Fixture& fixture, size_t index);
size_t ExpectedPictureCount(const Fixture& fixture);

}  // namespace videotest
