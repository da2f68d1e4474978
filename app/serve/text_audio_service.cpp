#include "app/serve/text_audio_service.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <memory>
#include <string_view>

#include "speech/application_id.h"
#include "speech/sentence_splitter.h"
#include "speech/session_parameters.h"
#include "speech/wav.h"

namespace vemora::serve {
namespace {

constexpr int kVoiceCount = 17;
constexpr int kEnglishVoice = 16;  // "john", the American English voice

TextAudioAnswer refusal(int status, std::string reason) {
  return {status, "text/plain; charset=utf-8", std::move(reason) + "\n"};
}

std::string lowerCase(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

struct IconvClose {
  void operator()(iconv_t cd) const { ::iconv_close(cd); }
};

// Strictly converts GBK bytes to UTF-8; nullopt when a byte sequence is not GBK.
std::optional<std::string> gbkToUtf8(const std::string& gbk) {
  iconv_t cd = ::iconv_open("UTF-8", "GBK");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  const std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose> closer(cd);
  std::string in = gbk;
  std::string out(gbk.size() * 2 + 4, '\0');
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    if (c < 0x80)
      length = 1;
    else if (c >= 0xC2 && c <= 0xDF)
      length = 2;
    else if (c >= 0xE0 && c <= 0xEF)
      length = 3;
    else if (c >= 0xF0 && c <= 0xF4)
      length = 4;
    else
      return false;
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto c1 = static_cast<unsigned char>(length > 1 ? text[i + 1] : 0);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F)) {
      return false;  // overlong, surrogate or beyond U+10FFFF
    }
    i += length;
  }
  return true;
}

// Speed 0 to 15 (5 normal) onto the library's 0 to 100 (50 normal).
int librarySpeed(int spd) { return spd <= 5 ? spd * 10 : 50 + (spd - 5) * 5; }

}  // namespace

bool TextAudioService::Start(std::string& reason) {
  const int code = renderer_.Login(ApplicationId());
  if (code != 0) reason = SpeechRenderer::ErrorMessage(code);
  return code == 0;
}

TextAudioAnswer TextAudioService::Answer(const TextAudioRequest& request) {
  const std::string lan = request.lan ? lowerCase(*request.lan) : "zh";
  if (lan != "zh" && lan != "en") return refusal(400, "lan must be zh or en");
  const std::string ie = request.ie ? lowerCase(*request.ie) : "utf-8";
  const bool gbk = ie == "gbk" || ie == "gb2312" || ie == "gb18030";
  if (!gbk && ie != "utf-8" && ie != "utf8") return refusal(400, "ie must be UTF-8 or GBK");
  if (!request.text) return refusal(400, "text is missing");

  std::string text = *request.text;
  if (gbk) {
    std::optional<std::string> converted = gbkToUtf8(text);
    if (!converted) return refusal(400, "text is not GBK");
    text = std::move(*converted);
  } else if (!isValidUtf8(text)) {
    return refusal(400, "text is not UTF-8");
  }
  if (text.size() > kMaxTextBytes) {
    return refusal(413, "text is longer than " + std::to_string(kMaxTextBytes) + " bytes");
  }

  int spd = 5;
  if (request.spd) {
    const std::optional<int> value = wholeNumber(*request.spd, 0, 15);
    if (!value) return refusal(400, "spd must be a whole number from 0 to 15");
    spd = *value;
  }
  int voice = lan == "en" ? kEnglishVoice : 0;
  if (request.per) {
    const std::optional<int> value = wholeNumber(*request.per, 0, kVoiceCount - 1);
    if (!value) return refusal(400, "per must be a voice index from 0 to " + std::to_string(kVoiceCount - 1));
    voice = *value;
  }

  const SessionOptions options{.voiceIndex = voice, .speed = std::to_string(librarySpeed(spd)), .textEncoding = "UTF8"};
  std::vector<std::byte> audio;
  {
    const std::lock_guard lock(synthesis_);
    for (const std::string& sentence : SplitSentences(text)) {
      RenderedSentence rendered = renderer_.RenderSentence(sentence, options);
      if (!rendered.ok()) return refusal(500, "speech failed: " + rendered.reason);
      audio.insert(audio.end(), rendered.audio.begin(), rendered.audio.end());
    }
  }
  if (audio.empty()) return refusal(400, "text has nothing to say");
  const std::vector<std::byte> wav = ToWav(audio);
  return {200, "audio/wav", std::string(reinterpret_cast<const char*>(wav.data()), wav.size())};
}

}  // namespace vemora::serve
