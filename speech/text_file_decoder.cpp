#include "speech/text_file_decoder.h"

#include <iconv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "speech/utf8.h"

namespace vemora {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kFallback = "GB18030";

// What ICU's detector may choose, as it names them and as iconv does. Single-
// byte and 7-bit encodings are left out: text that is neither UTF-8 nor one
// of these is GB18030 for a Chinese reader.
struct Candidate {
  std::string_view detectorName;
  std::string_view iconvName;
};
constexpr std::array kCandidates{
    Candidate{"GB18030", "GB18030"},     Candidate{"Big5", "BIG5"},     Candidate{"EUC-JP", "EUC-JP"},
    Candidate{"Shift_JIS", "SHIFT_JIS"}, Candidate{"EUC-KR", "EUC-KR"},
};
// Below this confidence (0 to 100) the detector is taken to be unsure.
constexpr int32_t kSureConfidence = 50;
// The detector's statistics settle long before this; a large file is not
// read twice in full.
constexpr std::size_t kDetectorSample = 64 * 1024;

struct DetectorCloser {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};

// The detector's choice for `bytes`, or GB18030 when it is unsure.
std::string guessLegacyEncoding(std::string_view bytes) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return std::string(kFallback);
  const std::string_view sample = bytes.substr(0, kDetectorSample);
  ucsdet_setText(detector.get(), sample.data(), static_cast<int32_t>(sample.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status)) return std::string(kFallback);
  std::string_view best = kFallback;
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
  return std::string(best);
}

struct IconvCloser {
  void operator()(void* cd) const { ::iconv_close(static_cast<iconv_t>(cd)); }
};
using Converter = std::unique_ptr<void, IconvCloser>;

Converter openToUtf8(std::string_view from) {
  const iconv_t cd = ::iconv_open("UTF-8", std::string(from).c_str());
  return Converter(cd == reinterpret_cast<iconv_t>(-1) ? nullptr : cd);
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

std::string hexByte(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", byte);
  return text;
}

// Decodes all of `bytes` from `encoding`; `skipped` bytes came before them
// in the input (a byte-order mark), so offsets count from the input's start.
DecodedText convert(std::string_view bytes, const std::string& encoding, std::size_t skipped) {
  DecodedText decoded;
  decoded.encoding = encoding;
  const Converter converter = openToUtf8(encoding);
  if (!converter) {
    decoded.error = TextDecodeError{0, "unknown encoding \"" + encoding + "\""};
    return decoded;
  }
  const auto cd = static_cast<iconv_t>(converter.get());
  std::string& out = decoded.utf8;
  out.resize(bytes.size() * 2 + 16);
  char* in = const_cast<char*>(bytes.data());  // iconv's interface; it does not write the input
  std::size_t inLeft = bytes.size();
  std::size_t produced = 0;
  for (;;) {
    char* outPosition = out.data() + produced;
    std::size_t outLeft = out.size() - produced;
    // The final call with no input flushes a stateful encoding's last state.
    const std::size_t result = inLeft > 0 ? ::iconv(cd, &in, &inLeft, &outPosition, &outLeft)
                                          : ::iconv(cd, nullptr, nullptr, &outPosition, &outLeft);
    produced = static_cast<std::size_t>(outPosition - out.data());
    if (result != static_cast<std::size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    const std::size_t offset = skipped + (bytes.size() - inLeft);
    const auto byte = static_cast<unsigned char>(*in);
    const std::string what = errno == EINVAL ? "the text ends inside a character" : "byte " + hexByte(byte);
    decoded.error = TextDecodeError{
        offset, "cannot decode the text as " + encoding + ": " + what + " at byte offset " + std::to_string(offset)};
    out.clear();
    return decoded;
  }
  out.resize(produced);
  return decoded;
}

}  // namespace

std::optional<std::size_t> FirstInvalidUtf8Byte(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8SequenceLength(text.substr(i));
    if (length == 0) return i;
    i += length;
  }
  return std::nullopt;
}

DetectedEncoding DetectTextEncoding(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark)) return {"UTF-8", kUtf8Mark.size()};
  if (bytes.starts_with(kUtf16LeMark)) return {"UTF-16LE", kUtf16LeMark.size()};
  if (bytes.starts_with(kUtf16BeMark)) return {"UTF-16BE", kUtf16BeMark.size()};
  if (!FirstInvalidUtf8Byte(bytes)) return {"UTF-8", 0};
  return {guessLegacyEncoding(bytes), 0};
}

bool LooksBinary(std::string_view bytes) {
  if (bytes.starts_with(kUtf8Mark) || bytes.starts_with(kUtf16LeMark) || bytes.starts_with(kUtf16BeMark)) return false;
  return bytes.find('\0') != std::string_view::npos;
}

namespace {

// `bytes` after `mark` bytes of byte-order mark, as UTF-8 unchanged, or the
// error at the first byte that is not valid UTF-8; `name` as it was given.
DecodedText validatedUtf8(std::string_view bytes, std::size_t mark, std::string_view name) {
  DecodedText decoded{std::string(bytes.substr(mark)), std::string(name), std::nullopt};
  if (const auto bad = FirstInvalidUtf8Byte(decoded.utf8)) {
    const std::size_t offset = mark + *bad;
    decoded.error = TextDecodeError{offset, "cannot decode the text as UTF-8: byte " +
                                                hexByte(static_cast<unsigned char>(bytes[offset])) +
                                                " at byte offset " + std::to_string(offset)};
    decoded.utf8.clear();
  }
  return decoded;
}

}  // namespace

DecodedText DecodeText(std::string_view bytes, std::string_view encodingName) {
  if (encodingName.empty()) {
    const DetectedEncoding detected = DetectTextEncoding(bytes);
    // Checked already (or marked as UTF-8): validated, not converted.
    if (detected.name == "UTF-8") return validatedUtf8(bytes, detected.markBytes, detected.name);
    DecodedText decoded = convert(bytes.substr(detected.markBytes), detected.name, detected.markBytes);
    if (!decoded.ok() && detected.markBytes == 0 && detected.name != kFallback) {
      // The detector was wrong after all: GB18030, and its error if any.
      decoded = convert(bytes, std::string(kFallback), 0);
    }
    if (!decoded.ok() && detected.markBytes == 0) {
      const std::size_t utf8Offset = *FirstInvalidUtf8Byte(bytes);
      decoded.error->message += " (nor is it UTF-8: byte offset " + std::to_string(utf8Offset) + ")";
    }
    return decoded;
  }
  // A byte-order mark of the named encoding itself is not text.
  const std::string name = canonical(encodingName);
  std::size_t mark = 0;
  if (name == "UTF8" && bytes.starts_with(kUtf8Mark)) mark = kUtf8Mark.size();
  if (name == "UTF16LE" && bytes.starts_with(kUtf16LeMark)) mark = kUtf16LeMark.size();
  if (name == "UTF16BE" && bytes.starts_with(kUtf16BeMark)) mark = kUtf16BeMark.size();
  // iconv passes sequences beyond U+10FFFF through as "UTF-8": validate instead.
  if (name == "UTF8") return validatedUtf8(bytes, mark, encodingName);
  DecodedText decoded = convert(bytes.substr(mark), std::string(encodingName), mark);
  if (decoded.ok() && FirstInvalidUtf8Byte(decoded.utf8)) {
    decoded.error = TextDecodeError{
        mark, "cannot decode the text as " + std::string(encodingName) + ": it holds characters beyond Unicode"};
    decoded.utf8.clear();
  }
  return decoded;
}

bool IsKnownTextEncoding(std::string_view encodingName) {
  return !encodingName.empty() && openToUtf8(encodingName) != nullptr;
}

}  // namespace vemora
