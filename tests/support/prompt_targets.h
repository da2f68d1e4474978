#pragma once
// The request targets (path and query) the greeting and the farewell are
// fetched with, their texts percent-encoded as UTF-8.

#include <string>

namespace vemora::testing {

inline const std::string kGreetingTarget =
    "/text2audio?lan=zh&pid=101&ie=UTF-8&text="
    "%E6%AC%A2%E8%BF%8E%E4%BD%BF%E7%94%A8%E6%96%87%E5%AD%97%E8%BD%AC%E8%AF%AD%E9%9F%B3%E8%BD%AF%E4%BB%B6%E3%80%82"
    "&spd=6";
inline const std::string kFarewellTarget =
    "/text2audio?lan=zh&pid=101&ie=UTF-8&text="
    "%E6%9C%9F%E5%BE%85%E4%BD%A0%E7%9A%84%E5%86%8D%E6%AC%A1%E4%BD%BF%E7%94%A8%E3%80%82&spd=6";

}  // namespace vemora::testing
