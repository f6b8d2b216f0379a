// Hostile input: streams of random commands and operands, after a real INIT, must never read outside their buffer
// or crash, whatever the error settings; the sanitizer build checks the reads.

#include <gtest/gtest.h>

#include <random>

#include "protocol/commands/init_command.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

class RandomStreamsTest : public ProtocolTest {
 protected:
  ~RandomStreamsTest() override { Qx2Stop(*session); }
};

TEST_F(RandomStreamsTest, RandomBuffersAreRefusedOrTakenButNeverOverrun) {
  std::mt19937 random(20261229);
  for (int run = 0; run < 300; ++run) {
    session = std::make_unique<QxSessionContext>();
    session->platform = &platform;
    session->cachePowerLimit = 22;
    session->handlePowerLimit = 15;
    session->maxObjectSizeLimit = (1u << 22) / 12 - 2048;
    session->chunkPower = 30;
    session->hbcCapBytes = 1u << 20;
    session->ignoreParsingErrors = session->ignoreValidationErrors = session->ignoreExecutionErrors = run % 2;
    ASSERT_TRUE(Dispatch(StreamBuilder().Init(2, 1).Take()));
    for (int buffer = 0; buffer < 20; ++buffer) {
      Bytes bytes(random() % 64 + 1);
      for (auto& byte : bytes) byte = static_cast<uint8_t>(random());
      // Mostly valid command bytes, so that the operands are what is tried.
      bytes[0] = static_cast<uint8_t>(0x91 + random() % 64);
      if (!Dispatch(bytes)) break;
    }
    Qx2Stop(*session);
  }
}

}  // namespace
}  // namespace protocol_test
