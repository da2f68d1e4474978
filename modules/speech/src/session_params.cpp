#include "session_params.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "parameter_text.h"
#include "text/text_encodings.h"

namespace vemora::speech {
namespace {

static_assert(kTextEncodings[static_cast<std::size_t>(TextEncoding::Utf16le)] == "UNICODE" &&
                  kTextEncodings[static_cast<std::size_t>(TextEncoding::Utf8)] == "UTF8",
              "TextEncoding follows the order of kTextEncodings");

constexpr int kDefaultLevel = 50;

}  // namespace

int parseLevel(std::string_view value) noexcept {
  value = trimBlanks(value);
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  long long number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || stop != end) return kDefaultLevel;
  if (error == std::errc::result_out_of_range) return value.front() == '-' ? 0 : 100;
  if (error != std::errc{}) return kDefaultLevel;
  return static_cast<int>(std::clamp(number, 0LL, 100LL));
}

int parseSpeedIncrease(std::string_view value) noexcept {
  value = trimBlanks(value);
  if (value == "2") return 2;
  if (value == "4") return 4;
  return 1;
}

TextEncoding parseEncoding(std::string_view value) noexcept {
  value = trimBlanks(value);
  if (value.empty()) return TextEncoding::Gb2312;
  for (std::size_t i = 0; i < kTextEncodings.size(); ++i)
    if (equalIgnoringAsciiCase(value, kTextEncodings[i])) return static_cast<TextEncoding>(i);
  return TextEncoding::Utf8;  // "UTF-8" and every unknown name
}

namespace {

int parseProcessNumber(std::string_view value) noexcept {
  int number = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
  return error == std::errc{} && end == value.data() + value.size() && number >= 0 ? number : -1;
}

}  // namespace

SessionParams parseSessionParams(std::string_view text) noexcept {
  SessionParams params;
  forEachParameter(text, [&params](std::string_view key, std::string_view value) {
    if (key == "voice_name")
      params.voice = &engineVoiceOrDefault(value);
    else if (key == "speed")
      params.speed = parseLevel(value);
    else if (key == "volume")
      params.volume = parseLevel(value);
    else if (key == "pitch")
      params.pitch = parseLevel(value);
    else if (key == "speed_increase")
      params.speedIncrease = parseSpeedIncrease(value);
    else if (key == "text_encoding")
      params.encoding = parseEncoding(value);
    else if (key == "rdn")
      params.numbers.mode = reading::numberOptions(value, "").mode;
    else if (key == "rcn")
      params.numbers.oneAsYao = reading::numberOptions("", value).oneAsYao;
    else if (key == "process")
      params.process = parseProcessNumber(value);
    else if (key == "priority")
      params.lowPriority = value == "low";
  });
  return params;
}

}  // namespace vemora::speech
