#pragma once
// What the probe object needs of the decoder back end for one test: a single frame decoded whole, or a stream read
// into memory first and then decoded, so that only the decode is timed.

#include <cstddef>
#include <memory>
#include <string>

#include "probing/decoders/decode_param.h"

namespace ovn::gfx::decoder {
struct QxsrSupportRecord;
}

namespace ovn::gfx::decoder {

class IPreparedStream {
 public:
  virtual ~IPreparedStream() = default;
  virtual size_t PacketCount() const = 0;
  // Opens a decoder, submits every packet, closes it; true when every packet was accepted.
  virtual bool Decode() = 0;
};

// A frame that a single-frame test decoded, kept with what made it until it has been checked and saved.
class IDecodedFrame {
 public:
  virtual ~IDecodedFrame() = default;
  // Whether the frame equals the reference bitmap file.
  virtual bool CompareBitmap(const std::string& referencePath) = 0;
  virtual bool SaveBitmap(const std::string& path) = 0;
};

class IDecodeTester {
 public:
  virtual ~IDecodeTester() = default;
  // Reads the test's file and decodes it with a decoder opened and closed for it; null when no frame came back.
  virtual std::unique_ptr<IDecodedFrame> DecodeSingleFrame(const DecodeParam& test) = 0;
  // None when the file cannot be read or is not the expected stream.
  virtual std::unique_ptr<IPreparedStream> ReadStream(const DecodeParam& test) = 0;
  // The decoder library's super-resolution calls; their results are passed on and not looked at.
  virtual int LoadQxsrSupport() = 0;
  virtual int FetchQxsrSupport(QxsrSupportRecord& record) = 0;
};

// The tester that the probe uses; process-wide and replaceable. Null when the decoder library is not there.
std::shared_ptr<IDecodeTester>& DefaultDecodeTester();

}  // namespace ovn::gfx::decoder
