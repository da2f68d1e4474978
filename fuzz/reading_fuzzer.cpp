// The Chinese reading front end on arbitrary text: the normaliser, the
// segmenter, the tone rules, English runs and TtsReadingPreview, on the
// bytes as they stand and decoded under each text encoding. Every Han
// character of the text gets exactly one syllable (or none, when the table
// has no reading for it), the preview shows the syllables that are spoken,
// the module's preview agrees with the front end's, and the reading's cost
// per byte stays about that of everyday text.
//
// First byte: how the rest is taken (the bytes as they stand, or decoded
// under one of the text encodings) and the session's digit settings.
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reading/lexicon.h"
#include "reading/reader.h"
#include "reading/speech_plan.h"
#include "reading/utf8.h"
#include "speech/text_file_decoder.h"
#include "vemora_speech.h"

namespace {

using namespace vemora::speech::reading;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kEncodings[] = {"UTF-8", "UTF-16LE", "UTF-16BE", "GB18030", "GBK", "BIG5"};

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool isSyllable(std::string_view s) {
  if (s.size() < 2 || s.back() < '1' || s.back() > '5') return false;
  for (std::size_t k = 0; k + 1 < s.size(); ++k)
    if (s[k] < 'a' || s[k] > 'z') return false;
  return true;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const auto blank = line.find(' ');
    if (blank != 0) out.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return out;
}

void readAndCheck(const std::string& text, std::uint8_t settings) {
  // rdn, rcn and the voice (the Taiwan voice or a mainland one).
  const std::string rdn(1, static_cast<char>('0' + settings % 4));
  const std::string rcn(1, static_cast<char>('0' + (settings >> 2) % 2));
  const bool taiwan = (settings >> 3) % 2 != 0;
  const std::string session =
      std::string("voice_name=") + (taiwan ? "xiaolin" : "xiaoyan") + ",rdn=" + rdn + ",rcn=" + rcn;
  const NumberOptions numbers = numberOptions(rdn, rcn);
  const Standard standard = taiwan ? Standard::Taiwan : Standard::Mainland;
  const Reader reader(Lexicon::builtin(), nullptr, standard);

  const double start = cpuSeconds();
  const std::vector<Unit> units = reader.read(text, numbers);
  const double spent = cpuSeconds() - start;
  // Everyday text costs a few microseconds per byte here (with the
  // sanitizers); a cost growing with the square of the input would pass
  // this bound by far on the longer inputs.
  check(spent < 0.05 + 5e-5 * static_cast<double>(text.size()));

  // Every Han character of the text, in order, is one Chinese unit with one
  // syllable; the normaliser may add characters for numbers and signs.
  const Lexicon& lexicon = Lexicon::builtin();
  std::size_t u = 0;
  for (const char32_t c : toU32(text)) {
    if (!isHan(c)) continue;
    const std::string character = toUtf8(std::u32string_view(&c, 1));
    while (u < units.size() && !(units[u].kind == Unit::Kind::Chinese && units[u].text == character)) ++u;
    check(u < units.size());
    ++u;
  }
  for (const Unit& unit : units) {
    if (unit.kind != Unit::Kind::Chinese) continue;
    check(toU32(unit.text).size() == 1);
    if (unit.pinyin.empty()) {
      const auto entry = lexicon.find(unit.text);
      check(!entry || !entry->hasReading());
    } else {
      check(isSyllable(unit.pinyin));
      check(isSyllable(unit.citation));
    }
  }

  // The preview shows what is spoken: its syllables are those the Mandarin
  // voice is given, in order.
  std::vector<std::string_view> shown;
  const std::string line = previewLine(units);
  for (const std::string_view word : words(line))
    if (!word.starts_with("en:")) shown.push_back(word);
  std::vector<std::string> spoken;
  for (const VoiceRun& run : voiceRuns(units)) {
    if (run.english) continue;
    for (std::string_view word : words(run.text)) {
      while (!word.empty() && (word.back() == ',' || word.back() == '.' || word.back() == '?')) word.remove_suffix(1);
      if (!word.empty()) spoken.emplace_back(word);
    }
  }
  check(shown.size() == spoken.size());
  for (std::size_t k = 0; k < shown.size(); ++k) check(shown[k] == spoken[k]);

  // The module's preview, for the session's voice, is the front end's.
  const char* fromModule = TtsReadingPreview(session.c_str(), text.c_str());
  check(fromModule != nullptr);
  const std::string upToNul(text.c_str());
  const ReadingRequest request{.espeakVoice = "cmn-latn-pinyin",
                               .language = "cmn",
                               .numbers = numbers,
                               .standard = standard};
  check(std::string_view(fromModule) == readingPreview(upToNul, request));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t how = data[0];
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::size_t encoding = (how & 0x0F) % (std::size(kEncodings) + 1);
  if (encoding == std::size(kEncodings)) {
    readAndCheck(std::string(bytes), how >> 4);  // a preview's text may be any bytes
    return 0;
  }
  const vemora::DecodedText decoded = vemora::DecodeText(bytes, kEncodings[encoding]);
  if (decoded.ok()) readAndCheck(decoded.utf8, how >> 4);
  return 0;
}
