// Set-information classes as the engine sends them: the lengths each class asks for, and buffers that are short or
// missing changing nothing.

#include "transport_test_support.h"

namespace {

using namespace transport_test;

constexpr uint32_t kBadLength = 1013;
constexpr uint32_t kFailed = 1000;

class SetInformationTest : public TransportTest {};

TEST_F(SetInformationTest, ClassesWithAFixedLengthRefuseAnyOther) {
  OpenSession();
  uint8_t buffer[64] = {};
  const struct {
    uint32_t informationClass, length;
  } wrong[] = {{67, 4}, {68, 15}, {68, 17}, {69, 55}, {70, 4}, {71, 8}, {77, 23}};
  for (const auto& c : wrong) {
    SCOPED_TRACE(c.informationClass);
    EXPECT_EQ(engine_->SetInformation(c.informationClass, buffer, c.length), kBadLength);
  }
}

TEST_F(SetInformationTest, APaintWithoutADisplayFailsAndWithOneShowsTheWindow) {
  OpenSession();
  uint64_t paint[2] = {1, 0};
  EXPECT_EQ(engine_->SetInformation(68, paint, sizeof paint), kFailed);
  Play(server::Stream().Init(Init(8)).Fill({0, 255, 0}, {0, 0, 320, 240}).EndOfFrame().Take());
  EXPECT_EQ(engine_->SetInformation(68, paint, sizeof paint), 0u);
  EXPECT_EQ(WindowAt(10, 10), 0x00FF00u);
}

TEST_F(SetInformationTest, ShortOrMissingBuffersChangeNothing) {
  OpenSession();
  Play(server::Stream().Init(Init(8)).Take());
  uint8_t shortBuffer[2] = {};
  for (const uint32_t informationClass : {35u, 41u, 42u}) {
    SCOPED_TRACE(informationClass);
    EXPECT_EQ(engine_->SetInformation(informationClass, nullptr, 16), 0u);
    EXPECT_EQ(engine_->SetInformation(informationClass, shortBuffer, sizeof shortBuffer), 0u);
  }
  // The session still draws.
  Play(server::Stream().Fill({0, 0, 255}, {0, 0, 10, 10}).EndOfFrame().Take());
  EXPECT_EQ(WindowAt(5, 5), 0x0000FFu);
}

}  // namespace
