#pragma once
// One renderer logged in to the real speech module for the whole test
// program: logging in loads eSpeak NG once, not per test. Kept for the
// program's life (never destroyed), as the module lives that long too.

#include <gtest/gtest.h>

#include "speech/application_id.h"
#include "speech/speech_renderer.h"

namespace vemora::testing {

inline SpeechRenderer& loggedInRenderer() {
  static SpeechRenderer* shared = [] {
    auto* renderer = new SpeechRenderer;
    EXPECT_EQ(renderer->Login(ApplicationId()), 0);
    return renderer;
  }();
  return *shared;
}

}  // namespace vemora::testing
