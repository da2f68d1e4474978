#pragma once
// UTF-8 text in another encoding, converted by iconv directly so tests do not
// lean on the code they check.

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vemora::testing {

inline std::string encoded(std::string_view utf8, const char* encoding) {
  const iconv_t cd = ::iconv_open(encoding, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << encoding;
  std::string out(utf8.size() * 4 + 4, '\0');  // room for a byte order mark, should the encoding add one
  std::string text(utf8);
  char* in = text.data();
  std::size_t inLeft = text.size();
  char* to = out.data();
  std::size_t outLeft = out.size();
  EXPECT_NE(::iconv(cd, &in, &inLeft, &to, &outLeft), static_cast<std::size_t>(-1)) << encoding;
  ::iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace vemora::testing
