#pragma once
// A whole run against the module stand-ins and the scripted window (see
// tests/run), for the fault tests: the test's thread is the GUI thread.

#include <gtest/gtest.h>

#include <chrono>

#include "scripted_run.h"

namespace vemora::testing {

class FaultRunTest : public ScriptedRunTest {
 protected:
  // A generous bound: ten megabytes of text take a while, more so under the sanitizers.
  bool waitIdle() { return ScriptedRunTest::waitIdle(std::chrono::seconds(60)); }
};

}  // namespace vemora::testing
