/*
 * Drives the surface create, change and delete handlers against a display that records what it is
 * asked to create. Some tests call a handler directly to read its status code, others encode
 * commands into a stream and send it through the dispatcher. Both routes act on the one session
 * set up by the fixture, so surfaces made by a dispatched stream are visible to later direct
 * calls.
 */
#include "protocol/commands/surface_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "display/gfx_display.h"
#include "protocol/capabilities/capability_blocks.h"
#include "protocol_fixture.h"
#include "recording_display.h"

namespace protocol_test {
namespace {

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
  RecordingDisplay display;
};

TEST_F(SurfaceCommandsTest, IdsMustStayBelowTheServersSurfaceCount) {
  EXPECT_EQ(Create(511), kQxDone);
  EXPECT_EQ(Create(512), kQxNoSurface);
  // Only 511 reached the display: with a count of 512, id 512 is turned down before any surface is
  // made.
  EXPECT_EQ(display.created, std::vector<uint32_t>{511});
  // With the capability cleared no id is in range, so even 0 is refused.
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
  // The capability record starts after nine bytes of packet header.
  ASSERT_TRUE(ParseCapabilities(std::span(Packets()[0]).subspan(9), sent));
  EXPECT_EQ(sent.flags42.present, 0);
  EXPECT_EQ(sent.flags43.present, 1);
  EXPECT_EQ(session->cap42Offered, 0);
  // The display still refuses, but the first refusal cleared cap42Offered, so this one sends no
  // second update.
  EXPECT_EQ(Create(4), kQxDone);
  EXPECT_EQ(Packets().size(), 1u);
}

// The handler runs under the protocol mutex and the update it sends must not take it again.
TEST_F(SurfaceCommandsTest, ARefusalThroughTheDispatcherSendsItsUpdateWithoutDeadlock) {
  display.refuseCreation = true;
  session->capabilities.flags42 = {1, 0};
  session->cap42Offered = 1;
  StreamBuilder b;
  // Both creates are refused, yet the stream must run to its end and yield a single update.
  b.Command(0xB4).Var(2).Pair(16, 16).Command(0xB4).Var(3).Pair(16, 16);
  EXPECT_TRUE(Dispatch(b.Take()));
  ASSERT_EQ(Packets().size(), 1u);
  EXPECT_EQ(Packets()[0][0], 30);
}

TEST_F(SurfaceCommandsTest, ADeletedSurfaceIsGoneAndADeleteOfNoSurfaceAnswers4) {
  StreamBuilder b;
  b.Command(0xB4).Var(5).Pair(8, 8).Command(0xB4).Var(6).Pair(8, 8).Command(0xB5).Var(5);
  ASSERT_TRUE(Dispatch(b.Take()));
  EXPECT_EQ(display.created, (std::vector<uint32_t>{5, 6}));
  EXPECT_EQ(Change(5), kQxNoSurface);
  EXPECT_EQ(Change(6), kQxDone);

  QxSurfaceParams p{5};
  EXPECT_EQ(Qx2CmdDeleteSurface(*session, p), kQxNoSurface) << "already deleted";
  p.surfaceId = 512;
  EXPECT_EQ(Qx2CmdDeleteSurface(*session, p), kQxNoSurface) << "beyond the server's surface count";
  // Surface 6 still exists, so the failure can come only from the absent display.
  session->display = nullptr;
  p.surfaceId = 6;
  EXPECT_EQ(Qx2CmdDeleteSurface(*session, p), kQxFailed);
}

TEST_F(SurfaceCommandsTest, EachSurfaceKeepsItsOwnLastPoint) {
  ASSERT_EQ(Create(1), kQxDone);
  // Creating surface 1 did not select it: this point belongs to surface 0, which needs no create,
  // and comes back with Change(0) below.
  session->commandStream.SetLastPoint({10, 20});
  ASSERT_EQ(Change(1), kQxDone);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{0, 0}));
  session->commandStream.SetLastPoint({5, 6});
  ASSERT_EQ(Change(0), kQxDone);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{10, 20}));
  ASSERT_EQ(Change(1), kQxDone);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{5, 6}));

  // A refused change must leave the current surface and its point as they were.
  EXPECT_EQ(Change(7), kQxNoSurface);
  EXPECT_EQ(session->commandStream.LastPoint(), (QxPoint{5, 6}));
}

}  // namespace
}  // namespace protocol_test
