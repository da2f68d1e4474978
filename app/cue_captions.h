#pragma once
// The seven image buttons of the main window: form name, caption and the
// file name of the voice-prompt clip that says the caption aloud. Shared by
// the window and the build tool that makes the clips.

#include <array>
#include <string_view>

namespace vemora::app {

struct ButtonCaption {
  std::string_view name;      // form name, used as the Qt object name
  std::string_view caption;   // UTF-8
  std::string_view clipFile;  // clip file name in the cue resources
};

inline constexpr std::array<ButtonCaption, 7> kImageButtons{{
    {"超级按钮1", "播放/保存", "button1.wav"},
    {"超级按钮2", "暂停", "button2.wav"},
    {"超级按钮3", "停止", "button3.wav"},
    {"超级按钮4", "找到保存文件", "button4.wav"},
    {"超级按钮5", "不保存音频文件", "button5.wav"},
    {"超级按钮6", "不使用语音提示", "button6.wav"},
    {"超级按钮7", "自动生成保存名", "button7.wav"},
}};

}  // namespace vemora::app
