#include "app/say/reading_preview.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/say/say_error.h"
#include "app/say/text_input.h"
#include "platform/speech_library.h"
#include "speech/application_id.h"
#include "speech/sentence_splitter.h"
#include "speech/session_parameters.h"
#include "speech/speech_renderer.h"

namespace vemora::say {

void LoginForSay(SpeechRenderer& speech, const SayOptions& options, std::FILE* err, bool oneText) {
  if (const int loginError = speech.Login(ApplicationId(), options.dictionaryPath, options.jobs, {}, oneText);
      loginError != 0) {
    throw SayError("the speech library cannot start: " + SpeechRenderer::ErrorMessage(loginError));
  }
  const std::string report = SpeechRenderer::DictionaryReport();
  std::string_view rest = report;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    const std::string line(rest.substr(0, end));
    std::fprintf(err, "%s: dictionary: %s\n", std::string(kProgramName).c_str(), line.c_str());
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
  }
}

void PrintReadingPreview(const SayOptions& options, std::FILE* out, std::FILE* err) {
  const std::vector<std::string> sentences = SplitSentences(ReadText(options));
  SpeechRenderer speech;
  LoginForSay(speech, options, err, /*oneText=*/true);  // renders nothing: no process to start
  // The voice decides the reading (Mandarin, a dialect, Cantonese or English); the
  // preview takes UTF-8 whatever the session's text encoding.
  const std::string params =
      SessionParameters(SessionOptions{.voiceIndex = options.voiceIndex, .textEncoding = "UTF8"});
  for (const std::string& sentence : sentences) {
    const char* line = platform::speech::TtsReadingPreview(params.c_str(), sentence.c_str());
    if (!line) throw SayError("the speech library gave no reading for a sentence");
    std::fprintf(out, "%s\n", line);
  }
}

}  // namespace vemora::say
