#include "app/sd/ssml_text.h"

#include <cstdint>
#include <optional>

namespace vemora::sd {
namespace {

void appendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The character an entity body ("amp", "#38", "#x26") stands for.
std::optional<std::uint32_t> entityValue(std::string_view body) {
  if (body == "amp") return '&';
  if (body == "lt") return '<';
  if (body == "gt") return '>';
  if (body == "quot") return '"';
  if (body == "apos") return '\'';
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x' || body[1] == 'X';
  std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  // No NUL, surrogate or value beyond Unicode reaches the speech library.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return value;
}

// `text` with its entities resolved.
std::string decodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      const std::size_t semicolon = text.find(';', i + 1);
      if (semicolon != std::string_view::npos && semicolon - i <= 12) {
        if (const auto value = entityValue(text.substr(i + 1, semicolon - i - 1))) {
          appendUtf8(out, *value);
          i = semicolon + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

bool isNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value of attribute `name` in the inside of a tag ("mark name='x'/").
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
  std::size_t i = 0;
  while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '/') ++i;  // the element name
  while (i < tag.size()) {
    while (i < tag.size() && (isSpace(tag[i]) || tag[i] == '/')) ++i;
    const std::size_t nameStart = i;
    while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
    const std::string_view attributeName = tag.substr(nameStart, i - nameStart);
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i >= tag.size() || tag[i] != '=') {
      if (attributeName.empty()) break;
      continue;
    }
    ++i;
    while (i < tag.size() && isSpace(tag[i])) ++i;
    if (i >= tag.size()) break;
    std::string_view value;
    if (tag[i] == '"' || tag[i] == '\'') {
      const char quote = tag[i];
      const std::size_t end = tag.find(quote, i + 1);
      if (end == std::string_view::npos) break;
      value = tag.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      const std::size_t start = i;
      while (i < tag.size() && !isSpace(tag[i]) && tag[i] != '/') ++i;
      value = tag.substr(start, i - start);
    }
    if (attributeName == name) return decodeEntities(value);
  }
  return std::nullopt;
}

std::string_view elementName(std::string_view tag) {
  std::size_t end = 0;
  while (end < tag.size() && !isSpace(tag[end]) && tag[end] != '/') ++end;
  return tag.substr(0, end);
}

class Builder {
 public:
  void text(std::string_view raw) {
    if (raw.empty()) return;
    if (items_.empty() || items_.back().kind != SsmlItem::Kind::Text) items_.push_back({SsmlItem::Kind::Text, {}});
    items_.back().value += decodeEntities(raw);
  }
  void mark(std::string name) { items_.push_back({SsmlItem::Kind::Mark, std::move(name)}); }
  std::vector<SsmlItem> take() { return std::move(items_); }

 private:
  std::vector<SsmlItem> items_;
};

}  // namespace

bool isReportableMarkName(std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7F) return false;
    // U+0080 to U+009F, the C1 controls, are 0xC2 0x80 to 0xC2 0x9F.
    if (byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(name[i + 1]) >= 0x80) {
      return false;
    }
  }
  return true;
}

std::vector<SsmlItem> parseSsml(std::string_view ssml) {
  Builder builder;
  std::size_t i = 0;
  while (i < ssml.size()) {
    const std::size_t open = ssml.find('<', i);
    if (open == std::string_view::npos) {
      builder.text(ssml.substr(i));
      break;
    }
    builder.text(ssml.substr(i, open - i));
    const std::string_view rest = ssml.substr(open);
    if (rest.starts_with("<!--")) {
      const std::size_t end = ssml.find("-->", open + 4);
      i = end == std::string_view::npos ? ssml.size() : end + 3;
      continue;
    }
    const bool closing = rest.size() > 1 && rest[1] == '/';
    const bool special = rest.size() > 1 && (rest[1] == '?' || rest[1] == '!');
    const std::size_t nameAt = open + 1 + (closing ? 1 : 0);
    if (!special && (nameAt >= ssml.size() || !isNameStart(ssml[nameAt]))) {
      builder.text("<");  // a bare "<" in text
      i = open + 1;
      continue;
    }
    const std::size_t close = ssml.find('>', open);
    if (close == std::string_view::npos) {
      builder.text(ssml.substr(open));
      break;
    }
    i = close + 1;
    if (special) continue;
    const std::string_view inside = ssml.substr(nameAt, close - nameAt);
    const std::string_view name = elementName(inside);
    if (!closing && name == "mark") {
      if (auto markName = attribute(inside, "name"); markName && isReportableMarkName(*markName)) {
        builder.mark(std::move(*markName));
      }
    } else if (name == "s" || name == "p" || name == "break") {
      builder.text(" ");
    }
  }
  return builder.take();
}

}  // namespace vemora::sd
