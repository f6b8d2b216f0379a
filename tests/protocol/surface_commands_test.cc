#include "protocol/commands/surface_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "display/dummy_surface.h"
#include "display/gfx_display.h"
#include "protocol/capabilities/capability_blocks.h"
#include "protocol_fixture.h"

namespace protocol_test {
namespace {

using ovn::gfx::DummyGfxSurface;

// A display that keeps surfaces and their last points as the real one does, and can refuse to make one.
class SurfaceKeepingDisplay : public ovn::gfx::GfxDisplay {
 public:
  SurfaceKeepingDisplay() { Make(0); }

  bool refuseCreation = false;
  std::vector<uint32_t> created;

  bool Initialize(std::shared_ptr<ovn::gfx::GfxRenderer>) override { return true; }
  bool Terminate() override { return true; }
  bool CmdCreateSurface(uint32_t id, uint32_t, uint32_t, uint64_t*) override {
    if (refuseCreation) return false;
    created.push_back(id);
    Make(id);
    return true;
  }
  bool CmdDeleteSurface(uint32_t id, uint64_t*) override { return surfaces_.erase(id) == 1; }
  bool CmdChangeSurface(uint32_t id, uint64_t* lastPoint) override {
    auto it = surfaces_.find(id);
    if (it == surfaces_.end()) return false;
    current_->SetLastPoint(*lastPoint);
    current_ = it->second.get();
    *lastPoint = current_->LastPoint();
    return true;
  }
  int32_t Flush(uint8_t, const ovn::gfx::WindowRecord*, ovn::gfx::FrameStatistics*) override { return 0; }
  uint8_t* GetDecodeBuffer(uint32_t) override { return nullptr; }
  ovn::gfx::GfxRenderer* GetRenderer() override { return nullptr; }
  ovn::gfx::GfxSurface* GetCurrentSurface() override { return current_; }
  ovn::gfx::GfxSurface* GetSurface(uint16_t id) override {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : it->second.get();
  }

 private:
  struct Release {
    void operator()(DummyGfxSurface* s) const { s->Release(); }
  };
  void Make(uint32_t id) {
    surfaces_[id].reset(new DummyGfxSurface(id, 64, 64, 0));
    if (!current_) current_ = surfaces_[id].get();
  }
  std::map<uint32_t, std::unique_ptr<DummyGfxSurface, Release>> surfaces_;
  ovn::gfx::GfxSurface* current_ = nullptr;
};

class SurfaceCommandsTest : public ProtocolTest {
 protected:
  SurfaceCommandsTest() {
    session->display = &display;
    session->capabilities.oss = {1, 512};
    session->capabilities.enhancedModeChange = 1;
  }
  uint32_t Create(uint32_t id) {
    QxSurfaceParams p{id, 32, 32};
    return Qx2CmdCreateSurface(*session, p);
  }
  uint32_t Change(uint32_t id) {
    QxSurfaceParams p{id};
    return Qx2CmdChangeSurface(*session, p);
  }
  SurfaceKeepingDisplay display;
};

TEST_F(SurfaceCommandsTest, IdsMustStayBelowTheServersSurfaceCount) {
  EXPECT_EQ(Create(511), kQxDone);
  EXPECT_EQ(Create(512), kQxNoSurface);
  EXPECT_EQ(display.created, std::vector<uint32_t>{511});
  session->capabilities.oss = {};
  EXPECT_EQ(Create(0), kQxNoSurface);
  session->display = nullptr;
  EXPECT_EQ(Create(1), kQxFailed);
}

TEST_F(SurfaceCommandsTest, ARefusedSurfaceWithdrawsFlagWord42Once) {
  display.refuseCreation = true;
  EXPECT_EQ(Create(3), kQxNoSurface);  // the server does not have flag word 42
  EXPECT_TRUE(Packets().empty());

  session->capabilities.flags42 = {1, 0};
  session->cap42Offered = 1;
  EXPECT_EQ(Create(3), kQxDone);
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0][0], 30);
  QxCapabilityRecord sent;
  ASSERT_TRUE(ParseCapabilities(std::span(Packets()[0]).subspan(9), sent));
  EXPECT_EQ(sent.flags42.present, 0);
  EXPECT_EQ(sent.flags43.present, 1);
  EXPECT_EQ(session->cap42Offered, 0);
  EXPECT_EQ(Create(4), kQxDone);
  EXPECT_EQ(Packets().size(), 1u);
}

TEST_F(SurfaceCommandsTest, EachSurfaceKeepsItsOwnLastPoint) {
  ASSERT_EQ(Create(1), kQxDone);
  session->commandStream.SetLastPoint({10, 20});
  ASSERT_EQ(Change(1), kQxDone);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{0, 0}));
  session->commandStream.SetLastPoint({5, 6});
  ASSERT_EQ(Change(0), kQxDone);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{10, 20}));
  ASSERT_EQ(Change(1), kQxDone);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{5, 6}));

  EXPECT_EQ(Change(7), kQxNoSurface);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{5, 6}));
}

}  // namespace
}  // namespace protocol_test
