#pragma once
// What `--probe` prints once the session has opened: the renderer engines and the decoders as the driver measured
// them (read back from the user's registry, where the driver keeps them), and the video codecs that the session
// offers the server in its module header.

#include <cstdint>
#include <cstdio>
#include <span>

namespace host {

// The codecs of the module header's capability 13 that the probe decides.
struct OfferedCodecs {
  bool found = false;
  bool h265 = false;
  bool av1 = false;
};

OfferedCodecs OfferedVideoCodecs(std::span<const uint8_t> moduleHeader);
void PrintProbeReport(std::FILE* out, const OfferedCodecs& offered);

}  // namespace host
