// Runs of the library with the same requests give the same samples, bit for
// bit: nothing random is added on the way (the resampler dithers unless told
// not to). Within one process eSpeak NG carries its pitch flutter over from
// one synthesis to the next, so whole runs are compared, each in a process
// of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "speech_client.h"

using namespace speech_test;

namespace {

TEST(Repeatability, RunsWithTheSameRequestsGiveTheSameSamples) {
  for (const std::string& params : {session_params("xiaoyan"), session_params("dalong", "80", "20", "90"),
                                    session_params("john", "30", "70", "10", "UTF8", "2")}) {
    const std::vector<std::string> texts{"我们今天去公园散步吧。", "今天天气很好。", "Good morning."};
    const std::vector<std::int16_t> first = render_in_new_process(params, texts);
    ASSERT_GT(first.size(), 3u * kRate / 2) << params;
    EXPECT_TRUE(render_in_new_process(params, texts) == first) << params;
  }
}

}  // namespace
