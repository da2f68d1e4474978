#pragma once
// A text file opened by the user, read whole and decoded to UTF-8 with the
// shared decoder (text_file_decoder.h). Refused, with the reason, when it is
// not a regular readable file, larger than the limit, binary (a NUL byte
// without a byte-order mark) or not decodable. Any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vemora {

inline constexpr std::uintmax_t kTextFileLimit = 50u * 1024u * 1024u;  // bytes

struct TextFile {
  enum class Problem {
    none,
    cannotRead,   // missing, unreadable or not a regular file; `detail` says why
    tooLarge,     // more than the limit
    binary,       // a NUL byte and no byte-order mark
    undecodable,  // `detail` names the encoding and the first bad byte
  };
  std::string utf8;
  std::string encoding;  // what the bytes were read as
  Problem problem = Problem::none;
  std::string detail;                    // English, for the problems that have one
  std::optional<std::size_t> badOffset;  // undecodable: the first byte that does not decode
  bool ok() const { return problem == Problem::none; }
};

// `path` read and decoded; nothing larger than `limit` bytes is read in full.
TextFile ReadTextFile(const std::filesystem::path& path, std::uintmax_t limit = kTextFileLimit);

}  // namespace vemora
