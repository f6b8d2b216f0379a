/*
 * Checks which engine words a render context accepts, that a renderer answers the context it was
 * made with, and that a stopped renderer shows nothing.
 */
#include <gtest/gtest.h>

#include <memory>

#include "gfx/gfx_render.h"
#include "renderer_fixture.h"

namespace gfxtest {
namespace {

using ovn::gfx::GfxRenderContext;

TEST(RenderContextTest, TheContextAcceptsTheEngineWordsOfThisLibrary) {
  const std::unique_ptr<GfxRenderContext> context(CreateGfxContext());
  ASSERT_NE(context, nullptr);
  const struct {
    uint32_t word;
    bool accepted;
  } cases[] = {{0x91, true}, {0x85, true},  {0x89, true},  {0x9D, true},   {0x81, true},
               {0, false},   {0x01, false}, {0x80, false}, {0x181, false}, {0xBD, false}};
  // One context takes all the words in turn, so the answer must follow the word set last: the
  // refused words come after accepted ones.
  for (const auto& c : cases) {
    context->SetEngineFlags(c.word);
    EXPECT_EQ(context->EngineFlagsAccepted(), c.accepted) << std::hex << c.word;
  }
}

TEST(RenderContextTest, ARendererAnswersTheContextItWasMadeWith) {
  std::unique_ptr<GfxRenderContext> context(CreateGfxContext());
  GfxRenderContext* handle = context.get();
  ovn::gfx::RendererParams params{};
  params.width = params.height = 4;
  auto plain = ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
  EXPECT_EQ(plain->Context(), nullptr);
  // The parameter carries the address of a variable that holds the context pointer, not the
  // pointer itself, so that variable must be alive while the renderer is made.
  params.context = reinterpret_cast<uint64_t>(&handle);
  auto withContext = ovn::gfx::make_shared_gfx(GfxInitRenderer(&params));
  EXPECT_EQ(dynamic_cast<GfxRenderContext*>(withContext->Context()), context.get());
}

TEST_F(RendererTest, AStoppedRendererShowsNothing) {
  ASSERT_TRUE(Fill({1, 1, 3, 2}, kRed));
  renderer->Stop();
  // Present still returns 0 after Stop, even though there are changed pixels and the whole surface
  // is asked for.
  ASSERT_EQ(renderer->Present(ovn::gfx::kPresentWindow, 0, surface.get()), 0);
  EXPECT_TRUE(window.presents.empty());
}

}  // namespace
}  // namespace gfxtest
