#pragma once
// The session parameter text as the window writes it: all fifteen keys in
// their order, with the window's defaults (first voice, "50" everywhere,
// "GB2312" chosen) where nothing else is given. Written out here by hand, as
// the independent account of the text the program builds.

#include <string>
#include <string_view>

namespace vemora::testing {

struct SessionText {
  std::string_view voice = "xiaoyan";
  std::string_view speed = "50";
  std::string_view volume = "50";
  std::string_view pitch = "50";
  std::string_view encoding = "GB2312";
  std::string_view speedIncrease = "1";
};

inline std::string sessionText(const SessionText& values = {}) {
  using std::string;
  return "engine_type=,voice_name=" + string(values.voice) + ",speed=" + string(values.speed) +
         ",volume=" + string(values.volume) + ",pitch=" + string(values.pitch) +
         ",tts_res_path=fo|common.jet|0|1024;fo| xiaoyan.jet|0|1024,rdn=,rcn=,text_encoding=" +
         string(values.encoding) + ",sample_rate=,background_sound=,aue=,ttp=,speed_increase=" +
         string(values.speedIncrease) + ",effect=";
}

}  // namespace vemora::testing
