#include "speech/text_file_decoder.h"

#include <unicode/uchar.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "speech/common_characters.h"
#include "text/text_conversion.h"

namespace vemora {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kFallback = "GB18030";

// What ICU's detector may choose, as it names them and as iconv does, in
// the order that breaks ties. Single-byte and 7-bit encodings are left out:
// text that is neither UTF-8 nor one of these is not read as text.
// `extraCost` weighs against a Japanese or Korean reading of a short text
// (in tenths of a natural log, like the character costs): a Chinese reader's
// file is taken as either only when that reading is about twenty times
// likelier than the Chinese ones. Without it about one in thirty short GBK
// phrases (one to six common words, tried at random) read as EUC-JP kanji.
struct Candidate {
  std::string_view detectorName;
  std::string_view iconvName;
  std::uint64_t extraCost;
};
constexpr std::uint64_t kNotChineseCost = 30;
constexpr std::array kCandidates{
    Candidate{"GB18030", "GB18030", 0},
    Candidate{"Big5", "BIG5", 0},
    Candidate{"EUC-JP", "EUC-JP", kNotChineseCost},
    Candidate{"Shift_JIS", "SHIFT_JIS", kNotChineseCost},
    Candidate{"EUC-KR", "EUC-KR", kNotChineseCost},
};
// Below this confidence (0 to 100) the detector is taken to be unsure.
constexpr int32_t kSureConfidence = 50;
// The detector's statistics settle long before this, and so does the
// measure of common characters; a large file is not read several times in full.
constexpr std::size_t kDetectorSample = 64 * 1024;

struct DetectorCloser {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// The detector's choice for `bytes` when it is sure of one of the
// candidates, else empty.
std::string_view sureGuess(std::string_view sample) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return {};
  ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) return {};
  std::string_view best;
  int32_t bestConfidence = kSureConfidence - 1;
  for (int32_t i = 0; i < count; ++i) {
    UErrorCode matchStatus = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &matchStatus);
    const int32_t confidence = ucsdet_getConfidence(matches[i], &matchStatus);
    if (U_FAILURE(matchStatus) || name == nullptr) continue;
    const auto candidate = std::find_if(kCandidates.begin(), kCandidates.end(),
                                        [&](const Candidate& c) { return c.detectorName == name; });
    if (candidate == kCandidates.end()) continue;
    // A tie goes to GB18030.
    if (confidence > bestConfidence || (confidence == bestConfidence && candidate->iconvName == kFallback)) {
      best = candidate->iconvName;
      bestConfidence = confidence;
    }
  }
  return best;
}

// A character no encoding of real text gives: a misreading's mark.
bool isStrange(char32_t c) {
  const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return type == U_PRIVATE_USE_CHAR || type == U_UNASSIGNED;
}

// Letters and marks of East Asian text other than Han characters: general
// and CJK punctuation, kana, full-width forms. They count as common, so
// punctuation never decides and a Japanese text reads as Japanese.
bool isCommonOtherThanHan(char32_t c) {
  return (c >= 0x2010 && c <= 0x2027) || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3041 && c <= 0x30FF) ||
         (c >= 0xFF01 && c <= 0xFF5E);
}

// The UTF-8 offset of the first strange character of `utf8`, if any.
std::optional<std::size_t> firstStrangeCharacter(std::string_view utf8) {
  std::optional<std::size_t> found;
  forEachUtf8Character(utf8, [&](const Utf8Character& c, std::size_t at) {
    if (!found && isStrange(c.codePoint)) found = at;
  });
  return found;
}

// How unlikely `utf8` is as Chinese text: the sum of its characters' costs
// (ASCII is free: every candidate reads it alike). None when it holds a
// strange character.
std::optional<std::uint64_t> chineseTextCost(std::string_view utf8) {
  std::uint64_t cost = 0;
  bool strange = false;
  forEachUtf8Character(utf8, [&](const Utf8Character& c, std::size_t) {
    if (c.codePoint < 0x80) return;
    if (isStrange(c.codePoint)) strange = true;
    cost += isCommonOtherThanHan(c.codePoint) ? kCommonCharacterCost : chineseCharacterCost(c.codePoint);
  });
  if (strange) return std::nullopt;
  return cost;
}

// The encodings to read `bytes` in, the likeliest first: the detector's sure
// choice and GB18030; or, when it is unsure, the candidates that read the
// start of the text without a strange character, the most Chinese first.
std::vector<std::string_view> legacyReadings(std::string_view bytes) {
  const std::string_view sample = bytes.substr(0, kDetectorSample);
  if (const std::string_view sure = sureGuess(sample); !sure.empty()) {
    if (sure == kFallback) return {sure};
    return {sure, kFallback};
  }
  struct Scored {
    std::string_view name;
    std::uint64_t cost;
  };
  std::vector<Scored> scored;
  for (const Candidate& candidate : kCandidates) {
    const ConvertedText converted = convertText(sample, candidate.iconvName);
    // A sample cut inside a character still reads up to the cut.
    const bool reads = converted.ok() || (converted.cutOff && sample.size() < bytes.size());
    if (!reads) continue;
    if (const auto cost = chineseTextCost(converted.text))
      scored.push_back({candidate.iconvName, *cost + candidate.extraCost});
  }
  // Stable: a tie keeps the candidates' order.
  std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.cost < b.cost; });
  std::vector<std::string_view> names;
  for (const Scored& s : scored) names.push_back(s.name);
  return names;
}

std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

// Upper-case letters and digits only, so "utf_8", "UTF-8" and "utf8" compare equal.
std::string canonical(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'a' && c <= 'z') out += static_cast<char>(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) out += c;
  }
  return out;
}

DecodedText failed(std::string_view encoding, std::size_t offset, const std::string& what) {
  return {{},
          std::string(encoding),
          TextDecodeError{offset, "cannot decode the text as " + std::string(encoding) + ": " + what +
                                      " at byte offset " + std::to_string(offset)}};
}

// Decodes all of `bytes` from `encoding`; `skipped` bytes came before them
// in the input (a byte-order mark), so offsets count from the input's start.
DecodedText convert(std::string_view bytes, std::string_view encoding, std::size_t skipped) {
  ConvertedText converted = convertText(bytes, encoding);
  if (!converted.opened) {
    return {{}, std::string(encoding), TextDecodeError{0, "unknown encoding \"" + std::string(encoding) + "\""}};
  }
  if (converted.badOffset) {
    const std::size_t offset = skipped + *converted.badOffset;
    return failed(encoding, offset,
                  converted.cutOff ? "the text ends inside a character"
                                   : "byte " + hexByte(static_cast<unsigned char>(bytes[*converted.badOffset])));
  }
  return {std::move(converted.text), std::string(encoding), std::nullopt};
}

// `bytes` in the likeliest legacy encoding that reads all of it; else the
// error GB18030 meets.
DecodedText decodeLegacy(std::string_view bytes) {
  for (const std::string_view name : legacyReadings(bytes)) {
    DecodedText decoded = convert(bytes, name, 0);
    if (decoded.ok()) return decoded;
  }
  DecodedText decoded = convert(bytes, kFallback, 0);
  if (decoded.ok()) {
    // It reads, but only as characters no text has: the GB18030 bytes of the first.
    const std::size_t strangeAt = firstStrangeCharacter(decoded.utf8).value_or(decoded.utf8.size());
    const std::size_t offset =
        convertText(std::string_view(decoded.utf8).substr(0, strangeAt), "UTF-8", kFallback).text.size();
    decoded = failed(kFallback, std::min(offset, bytes.size() - 1),
                     "byte " + hexByte(static_cast<unsigned char>(bytes[std::min(offset, bytes.size() - 1)])) +
                         " begins a private-use or unassigned character");
  }
  const std::size_t utf8Offset = FirstInvalidUtf8Byte(bytes).value_or(0);
  decoded.error->message += " (nor is it UTF-8: byte offset " + std::to_string(utf8Offset) + ")";
  return decoded;
}

// `bytes` after `mark` bytes of byte-order mark, as UTF-8 unchanged, or the
// error at the first byte that is not valid UTF-8; `name` as it was given.
DecodedText validatedUtf8(std::string_view bytes, std::size_t mark, std::string_view name) {
  if (const auto bad = FirstInvalidUtf8Byte(bytes.substr(mark))) {
    const std::size_t offset = mark + *bad;
    DecodedText decoded = failed("UTF-8", offset, "byte " + hexByte(static_cast<unsigned char>(bytes[offset])));
    decoded.encoding = std::string(name);
    return decoded;
  }
  return {std::string(bytes.substr(mark)), std::string(name), std::nullopt};
}

}  // namespace

bool LooksBinary(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark) || bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) return false;
  return bytes.find('\0') != std::string_view::npos;
}

DecodedText DecodeText(std::string_view bytes, std::string_view encodingName) {
  if (encodingName.empty()) {
    if (bytes.starts_with(kUtf8Mark)) return validatedUtf8(bytes, kUtf8Mark.size(), "UTF-8");
    if (bytes.starts_with(kUtf16LeMark)) return convert(bytes.substr(kUtf16LeMark.size()), "UTF-16LE", 2);
    if (bytes.starts_with(kUtf16BeMark)) return convert(bytes.substr(kUtf16BeMark.size()), "UTF-16BE", 2);
    if (!FirstInvalidUtf8Byte(bytes)) return {std::string(bytes), "UTF-8", std::nullopt};
    return decodeLegacy(bytes);
  }
  // A byte-order mark of the named encoding itself is not text.
  const std::string name = canonical(encodingName);
  std::size_t mark = 0;
  if (name == "UTF8" && bytes.starts_with(kUtf8Mark)) mark = kUtf8Mark.size();
  if (name == "UTF16LE" && bytes.starts_with(kUtf16LeMark)) mark = kUtf16LeMark.size();
  if (name == "UTF16BE" && bytes.starts_with(kUtf16BeMark)) mark = kUtf16BeMark.size();
  // iconv passes sequences beyond U+10FFFF through as "UTF-8": validate instead.
  if (name == "UTF8") return validatedUtf8(bytes, mark, encodingName);
  DecodedText decoded = convert(bytes.substr(mark), encodingName, mark);
  if (decoded.ok() && FirstInvalidUtf8Byte(decoded.utf8)) {
    decoded.error = TextDecodeError{
        mark, "cannot decode the text as " + std::string(encodingName) + ": it holds characters beyond Unicode"};
    decoded.utf8.clear();
  }
  return decoded;
}

bool IsKnownTextEncoding(std::string_view encodingName) {
  return !encodingName.empty() && openIconv("UTF-8", encodingName) != nullptr;
}

}  // namespace vemora
