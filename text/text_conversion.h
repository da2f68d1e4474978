#pragma once
// Converting text between encodings, the one way the program and the speech
// module do it: iconv, each converter owned by one handle and used by one
// thread. Header-only (iconv is part of the C library), so the speech module
// shares it with the core. Any thread.

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vemora {

struct IconvClose {
  void operator()(iconv_t converter) const noexcept { ::iconv_close(converter); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose>;

// A converter from `from` to `to` (iconv names), or none when iconv has no
// such conversion.
inline IconvHandle openIconv(std::string_view to, std::string_view from) {
  const iconv_t converter = ::iconv_open(std::string(to).c_str(), std::string(from).c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(converter);
}

// The converter from `from` to `to` that this thread keeps, reset to its
// initial state; none when iconv has no such conversion. iconv_open loads
// an encoding's module and iconv_close may unload it: a thread that reads
// text in several encodings in turn would load them again every time.
inline iconv_t threadIconv(std::string_view to, std::string_view from) {
  struct Kept {
    std::string to;
    std::string from;
    IconvHandle converter;
  };
  constexpr std::size_t kMostKept = 16;  // names may come from the user
  thread_local std::vector<Kept> kept;
  auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.to == to && k.from == from; });
  if (found == kept.end()) {
    IconvHandle converter = openIconv(to, from);
    if (!converter) return nullptr;
    if (kept.size() == kMostKept) kept.erase(kept.begin());
    kept.push_back({std::string(to), std::string(from), std::move(converter)});
    found = kept.end() - 1;
  }
  ::iconv(found->converter.get(), nullptr, nullptr, nullptr, nullptr);
  return found->converter.get();
}

struct ConvertedText {
  bool opened = false;  // iconv knows the conversion; nothing else holds when it does not
  std::string text;     // all of it, or what came before the stop
  // The first input byte that did not convert, and whether that was because
  // the input ended inside a character.
  std::optional<std::size_t> badOffset;
  bool cutOff = false;
  // Characters iconv wrote in an approximate form (its count of
  // irreversible conversions).
  std::size_t irreversible = 0;
  bool ok() const { return opened && !badOffset; }
};

// `input` in encoding `from` converted to `to`. Input that does not convert
// stops the conversion when `skipBytes` is 0; otherwise that many bytes (the
// encoding's code unit) are skipped there and the conversion goes on from a
// fresh state, as often as needed. Either way `badOffset` names the first
// such place. A stateful encoding's final state is written at the end.
inline ConvertedText convertText(std::string_view input, std::string_view from, std::string_view to = "UTF-8",
                                 std::size_t skipBytes = 0) {
  ConvertedText converted;
  const iconv_t converter = threadIconv(to, from);
  if (converter == nullptr) return converted;
  converted.opened = true;
  std::string& out = converted.text;
  out.resize(input.size() * 2 + 16);
  char* in = const_cast<char*>(input.data());  // iconv's interface; it does not write the input
  std::size_t inLeft = input.size();
  std::size_t produced = 0;
  for (;;) {
    char* outPosition = out.data() + produced;
    std::size_t outLeft = out.size() - produced;
    const bool flushing = inLeft == 0;
    const std::size_t result = flushing ? ::iconv(converter, nullptr, nullptr, &outPosition, &outLeft)
                                        : ::iconv(converter, &in, &inLeft, &outPosition, &outLeft);
    produced = static_cast<std::size_t>(outPosition - out.data());
    if (result != static_cast<std::size_t>(-1)) {
      converted.irreversible += result;
      if (flushing) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    if (flushing) break;  // nothing left to skip
    if (!converted.badOffset) {
      converted.badOffset = input.size() - inLeft;
      converted.cutOff = errno == EINVAL;
    }
    if (skipBytes == 0) break;
    const std::size_t skip = std::min(skipBytes, inLeft);
    in += skip;
    inLeft -= skip;
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(produced);
  return converted;
}

}  // namespace vemora
