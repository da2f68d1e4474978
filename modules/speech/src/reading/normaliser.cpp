#include "normaliser.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>

#include "utf8.h"

namespace vemora::speech::reading {
namespace {

constexpr std::array<char32_t, 10> kDigitChars{U'零', U'一', U'二', U'三', U'四', U'五', U'六', U'七', U'八', U'九'};
constexpr std::array<std::string_view, 10> kDigitSyllables{"ling2", "yi1",  "er4", "san1", "si4",
                                                           "wu3",   "liu4", "qi1", "ba1",  "jiu3"};

// Collects the written-out text as pieces; characters with a reading go
// into fixed pieces, the rest into pieces for the dictionary.
class Emitter {
 public:
  void plain(char32_t c) {
    if (pieces_.empty() || !pieces_.back().reading.empty()) pieces_.emplace_back();
    appendUtf8(pieces_.back().text, c);
  }
  void plain(std::u32string_view text) {
    for (const char32_t c : text) plain(c);
  }
  void fixed(char32_t c, std::string_view syllable) {
    if (pieces_.empty() || pieces_.back().reading.empty()) {
      pieces_.emplace_back();
    } else {
      pieces_.back().reading += ' ';
    }
    appendUtf8(pieces_.back().text, c);
    pieces_.back().reading += syllable;
  }
  void append(const Emitter& other) {
    for (const Piece& piece : other.pieces_) {
      if (!pieces_.empty() && pieces_.back().reading.empty() == piece.reading.empty()) {
        pieces_.back().text += piece.text;
        if (!piece.reading.empty()) pieces_.back().reading += ' ' + piece.reading;
      } else {
        pieces_.push_back(piece);
      }
    }
  }
  std::vector<Piece> take() { return std::move(pieces_); }

 private:
  std::vector<Piece> pieces_;
};

int digitValue(char32_t c) { return static_cast<int>(c - U'0'); }

// Digit by digit: 2017 -> 二零一七.
void emitDigits(Emitter& out, std::u32string_view digits, bool oneAsYao) {
  for (const char32_t c : digits) {
    const int d = digitValue(c);
    out.fixed(kDigitChars[d], d == 1 && oneAsYao ? "yao1" : kDigitSyllables[d]);
  }
}

// A whole number as a value, grouped by 万 and 亿; 一 takes the tone it has
// before the unit that follows it (一百 yi4, 一万 yi2, 十一 yi1).
void emitValue(Emitter& out, std::u32string_view digits) {
  while (digits.size() > 1 && digits.front() == U'0') digits.remove_prefix(1);
  if (digits.size() > 16) {  // beyond 万亿 nobody says it as a value
    emitDigits(out, digits, false);
    return;
  }
  if (digits == U"0") {
    out.fixed(U'零', "ling2");
    return;
  }
  struct Unit {
    char32_t c;
    std::string_view syllable;
  };
  std::vector<std::pair<char32_t, std::string_view>> chars;
  const std::array<Unit, 4> place{{{U'千', "qian1"}, {U'百', "bai3"}, {U'十', "shi2"}, {0, ""}}};
  const std::array<Unit, 4> groupUnit{{{0, ""}, {U'万', "wan4"}, {U'亿', "yi4"}, {U'万', "wan4"}}};
  const std::size_t groupCount = (digits.size() + 3) / 4;
  const std::size_t padding = groupCount * 4 - digits.size();
  bool any = false;
  bool pendingZero = false;
  for (std::size_t g = groupCount; g-- > 0;) {
    bool groupHasDigit = false;
    // Zeros closing a group are not said when the next group's thousands
    // digit is there (10001000: 一千万一千); zeros before a digit inside a
    // group are (10000100: 一千万零一百).
    pendingZero = false;
    for (std::size_t pos = 0; pos < 4; ++pos) {
      const std::size_t index = (groupCount - 1 - g) * 4 + pos;
      if (index < padding) continue;
      const int d = digitValue(digits[index - padding]);
      if (d == 0) {
        if (any) pendingZero = true;
        continue;
      }
      if (pendingZero) chars.emplace_back(U'零', "ling2");
      pendingZero = false;
      const bool first = !any;
      if (d == 1 && first && pos == 2) {
        // 十二, not 一十二
      } else if (d == 2 && first && (pos == 0 || (pos == 3 && g > 0))) {
        chars.emplace_back(U'两', "liang3");
      } else {
        chars.emplace_back(kDigitChars[d], kDigitSyllables[d]);
      }
      if (place[pos].c) chars.emplace_back(place[pos].c, place[pos].syllable);
      any = true;
      groupHasDigit = true;
    }
    // 亿 is said even when its own group is empty (1000000000000: 一万亿).
    if (g > 0 && (groupHasDigit || (g == 2 && any))) chars.emplace_back(groupUnit[g].c, groupUnit[g].syllable);
  }
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (chars[k].first == U'一' && k + 1 < chars.size()) {
      const char32_t next = chars[k + 1].first;
      if (next == U'百' || next == U'千') chars[k].second = "yi4";
      if (next == U'万' || next == U'亿') chars[k].second = "yi2";
    }
    out.fixed(chars[k].first, chars[k].second);
  }
}

void emitWord(Emitter& out, std::u32string_view word) { out.plain(word); }

bool anyOf(char32_t c, std::u32string_view set) { return set.find(c) != std::u32string_view::npos; }

// Characters after which a number counts things, so 2 is said 两.
constexpr std::u32string_view kCounters =
    U"个只本张条位件天年次种人岁块辆台家名支双对层片份杯瓶斤吨倍项篇首部场届节章页点周座所间套批株头匹口封架艘"
    U"枚颗粒根段幅道门扇盏笔样句遍趟声下步排盘碗副群万亿千百公小室厅卫米";
// Characters after a number that make it a value (counts, units, dates).
constexpr std::u32string_view kValueFollowers =
    U"个只本张条位件天年次种人岁块元角辆台家名支双对层片份杯瓶斤吨倍项篇首部场届节章页点周座所间套批株头匹口封"
    U"架艘枚颗粒根段幅道门扇盏笔样句遍趟声下步排盘碗副群万亿千百公小多余月日号分秒度米克升毫厘里";
// Words after which digits are read one by one.
constexpr std::array<std::u32string_view, 24> kDigitCues{
    U"电话", U"手机", U"号码", U"编号", U"尾号", U"密码", U"验证码", U"邮编", U"卡号", U"账号", U"帐号", U"工号",
    U"学号", U"房间", U"车牌", U"代码", U"热线", U"拨打", U"致电",   U"单号", U"QQ",   U"qq",   U"分机", U"传真"};

struct LatinUnit {
  std::u32string_view latin;
  std::u32string_view chinese;
};
// Longest first where one is a prefix of another.
// Data sizes are said by their letters (256GB), as people say them.
constexpr std::array<LatinUnit, 28> kLatinUnits{{
    {U"km/h", U"公里每小时"}, {U"km²", U"平方公里"}, {U"km2", U"平方公里"}, {U"km", U"公里"},      {U"kg", U"公斤"},
    {U"kHz", U"千赫"},        {U"kW", U"千瓦"},      {U"KB", U"KB"},    {U"cm²", U"平方厘米"}, {U"cm", U"厘米"},
    {U"mm", U"毫米"},         {U"mg", U"毫克"},      {U"ml", U"毫升"},      {U"mL", U"毫升"},      {U"mAh", U"毫安时"},
    {U"ms", U"毫秒"},         {U"min", U"分钟"},     {U"m²", U"平方米"},    {U"m³", U"立方米"},    {U"m", U"米"},
    {U"MHz", U"兆赫"},        {U"MB", U"MB"},    {U"GHz", U"吉赫"},     {U"GB", U"GB"},    {U"TB", U"TB"},
    {U"Hz", U"赫兹"},         {U"g", U"克"},         {U"L", U"升"},
}};

class Scanner {
 public:
  Scanner(std::u32string text, const NumberOptions& options) : s_(std::move(text)), options_(options) {}

  std::vector<Piece> run() {
    Emitter out;
    std::size_t i = 0;
    while (i < s_.size()) {
      if (startsNumber(i)) {
        Emitter number;
        const std::size_t end = expression(i, number);
        if (end > i) {
          out.append(number);
          i = end;
          continue;
        }
      }
      if (const auto word = addressSign(i)) {
        out.plain(*word);
        ++i;
        continue;
      }
      if (s_[i] == U' ' || isHan(s_[i])) inAddress_ = false;
      out.plain(s_[i]);
      ++i;
    }
    return out.take();
  }

 private:
  char32_t at(std::size_t i) const { return i < s_.size() ? s_[i] : 0; }

  // The @ of an e-mail address and the dots after it are said, in English.
  std::optional<std::u32string_view> addressSign(std::size_t i) {
    const auto alnum = [&](std::size_t k) { return isAsciiLetter(at(k)) || digitAt(k); };
    if (s_[i] == U'@' && i > 0 && alnum(i - 1) && alnum(i + 1)) {
      inAddress_ = true;
      return U" at ";
    }
    if (s_[i] == U'.' && inAddress_ && i > 0 && alnum(i - 1) && alnum(i + 1)) return U" dot ";
    return std::nullopt;
  }
  bool digitAt(std::size_t i) const { return isAsciiDigit(at(i)); }
  bool letterBefore(std::size_t i) const { return i > 0 && (isAsciiLetter(s_[i - 1]) || digitAt(i - 1)); }

  static bool currency(char32_t c) { return anyOf(c, U"¥￥$€£"); }
  static bool minus(char32_t c) { return c == U'-' || c == U'−'; }

  bool startsNumber(std::size_t i) const {
    const char32_t c = at(i);
    if (isAsciiDigit(c)) return true;
    if (currency(c)) return digitAt(i + 1) || (minus(at(i + 1)) && digitAt(i + 2));
    if (minus(c)) return digitAt(i + 1) && !letterBefore(i);
    return false;
  }

  std::size_t digitRunEnd(std::size_t i) const {
    while (digitAt(i)) ++i;
    return i;
  }

  // The word said for a sign between two numbers, or none.
  struct SpokenSign {
    std::u32string_view word;
    std::array<std::string_view, 2> syllables;
  };
  std::optional<SpokenSign> operatorAt(std::size_t end, bool arithmetic) const {
    switch (at(end)) {
      case U'+':
        return SpokenSign{U"加", {"jia1"}};
      case U'×':
        return SpokenSign{U"乘以", {"cheng2", "yi3"}};
      case U'÷':
        return SpokenSign{U"除以", {"chu2", "yi3"}};
      case U'=':
        return SpokenSign{U"等于", {"deng3", "yu2"}};
      case U'-':
      case U'−':
        if (arithmetic) return SpokenSign{U"减", {"jian3"}};
        return std::nullopt;
      default:
        return std::nullopt;
    }
  }

  // True when a sum's "=" follows the number starting at i (9-5=4 is a
  // subtraction, 3-5 a range). Looks a short way only: every number of a
  // long run of signs and digits asks again.
  bool equationAhead(std::size_t i) const {
    const std::size_t end = std::min(s_.size(), i + 64);
    while (i < end && (digitAt(i) || anyOf(at(i), U"+-−×÷."))) ++i;
    return at(i) == U'=';
  }

  // A number, a sum (1+1=2), a ratio or score (3:1), a range of two
  // ("3-5", "3~5", 2019-2022年) or a string of digit groups (400-820-8820).
  std::size_t expression(std::size_t i, Emitter& out) {
    Emitter scratch;
    std::size_t dateEnd = 0;
    if (date(i, scratch, dateEnd)) return quantity(i, out);  // 2017-11-22 is a date, not three groups
    if (const std::size_t end = digitGroups(i, out); end > i) return end;
    if (const std::size_t end = yearRange(i, out); end > i) return end;
    std::size_t end = quantity(i, out);
    if (end == i) return i;
    const bool arithmetic = equationAhead(i);
    while (true) {
      const auto sign = operatorAt(end, arithmetic);
      const bool ratio = (at(end) == U':' || at(end) == U'：') && digitAt(end + 1) &&
                         !(at(end + 1) == U'0' && digitAt(end + 2));
      if (!sign && !ratio) break;
      if (!digitAt(end + 1)) break;
      Emitter second;
      const std::size_t secondEnd = quantity(end + 1, second);
      if (secondEnd == end + 1) break;
      if (ratio) {
        out.fixed(U'比', "bi3");
      } else {
        for (std::size_t k = 0; k < sign->word.size(); ++k) out.fixed(sign->word[k], sign->syllables[k]);
      }
      out.append(second);
      end = secondEnd;
    }
    const char32_t link = at(end);
    if ((link == U'-' || link == U'~' || link == U'—') && (digitAt(end + 1) || currency(at(end + 1)))) {
      const bool firstAsDigits = lastWasDigits_;
      Emitter second;
      const std::size_t secondEnd = quantity(end + 1, second);
      if (secondEnd > end + 1) {
        // 3-5 is a range; 010-12345678 is one number in two parts.
        if (!firstAsDigits && !lastWasDigits_) out.fixed(U'到', "dao4");
        out.append(second);
        end = secondEnd;
      }
    }
    return end;
  }

  // Three or more digit groups joined by "-" (400-820-8820, a service or
  // phone number) are said digit by digit.
  std::size_t digitGroups(std::size_t i, Emitter& out) {
    std::vector<std::u32string_view> groups;
    std::size_t k = i;
    while (true) {
      const std::size_t groupEnd = digitRunEnd(k);
      if (groupEnd == k) return i;
      groups.emplace_back(s_.data() + k, groupEnd - k);
      k = groupEnd;
      if (at(k) != U'-' || !digitAt(k + 1)) break;
      ++k;
    }
    if (groups.size() < 3 || isAsciiDigit(at(k)) || equationAhead(i)) return i;
    for (const auto group : groups) emitDigits(out, group, options_.oneAsYao);
    return k;
  }

  // Two years joined by "-" or "~" before 年 (2019-2022年): each year digit
  // by digit, 到 between them.
  std::size_t yearRange(std::size_t i, Emitter& out) {
    const std::size_t firstEnd = digitRunEnd(i);
    if (firstEnd - i != 4 || !anyOf(at(firstEnd), U"-~—")) return i;
    const std::size_t secondEnd = digitRunEnd(firstEnd + 1);
    if (secondEnd - firstEnd - 1 != 4 || at(secondEnd) != U'年') return i;
    emitDigits(out, std::u32string_view(s_.data() + i, 4), false);
    out.fixed(U'到', "dao4");
    emitDigits(out, std::u32string_view(s_.data() + firstEnd + 1, 4), false);
    return secondEnd;
  }

  bool precededByCue(std::size_t i) const {
    std::size_t k = i;
    while (k > 0 && anyOf(s_[k - 1], U" ：:是为")) --k;
    const std::u32string_view before(s_.data(), k);
    for (const auto cue : kDigitCues)
      if (before.ends_with(cue)) return true;
    return false;
  }

  // True when a bare integer is read digit by digit.
  bool asDigits(std::u32string_view digits, std::size_t start, std::size_t next) const {
    const bool valueSign = anyOf(at(next), kValueFollowers) || (start > 0 && s_[start - 1] == U'第');
    // Digit by digit: after a code's capital letters (G1234, CA1234), a bus
    // route (318路), a generation (80后), the host part of an address.
    const bool code = start > 0 && (isAsciiUpper(s_[start - 1]) || s_[start - 1] == U'@');
    const bool named = at(next) == U'路' || (digits.size() == 2 && digits.back() == U'0' && at(next) == U'后');
    // A long number with a run of zeros is an amount (100000001), not a
    // phone number.
    const bool round = digits.ends_with(U"000") || digits.find(U"0000") != std::u32string_view::npos;
    const bool digitSign = (digits.size() > 1 && digits.front() == U'0') || precededByCue(start) || code ||
                           named || (digits.size() >= 7 && !valueSign && !round);
    switch (options_.mode) {
      case NumberMode::Values:
        return false;
      case NumberMode::Digits:
        return true;
      case NumberMode::DigitsFirst:
        return !valueSign;
      case NumberMode::Context:
        break;
    }
    return digitSign;
  }

  std::optional<LatinUnit> latinUnit(std::size_t i) const {
    for (const LatinUnit& unit : kLatinUnits) {
      if (std::u32string_view(s_).substr(i).starts_with(unit.latin) && !isAsciiLetter(at(i + unit.latin.size())))
        return unit;
    }
    return std::nullopt;
  }

  bool date(std::size_t i, Emitter& out, std::size_t& end) {
    const std::size_t yearEnd = digitRunEnd(i);
    if (yearEnd - i != 4) return false;
    const char32_t sep = at(yearEnd);
    if (sep != U'-' && sep != U'/' && sep != U'.') return false;
    const std::size_t monthEnd = digitRunEnd(yearEnd + 1);
    if (monthEnd - yearEnd - 1 < 1 || monthEnd - yearEnd - 1 > 2 || at(monthEnd) != sep) return false;
    const std::size_t dayEnd = digitRunEnd(monthEnd + 1);
    if (dayEnd - monthEnd - 1 < 1 || dayEnd - monthEnd - 1 > 2) return false;
    const std::u32string_view month(s_.data() + yearEnd + 1, monthEnd - yearEnd - 1);
    const std::u32string_view day(s_.data() + monthEnd + 1, dayEnd - monthEnd - 1);
    const int m = std::stoi(toUtf8(month));
    const int d = std::stoi(toUtf8(day));
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    emitDigits(out, std::u32string_view(s_.data() + i, 4), false);
    out.fixed(U'年', "nian2");
    emitValue(out, month);
    out.fixed(U'月', "yue4");
    emitValue(out, day);
    out.fixed(U'日', "ri4");
    end = dayEnd;
    return true;
  }

  bool clockTime(std::size_t i, Emitter& out, std::size_t& end) {
    const std::size_t hourEnd = digitRunEnd(i);
    if (hourEnd - i > 2 || at(hourEnd) != U':') return false;
    const std::size_t minuteEnd = digitRunEnd(hourEnd + 1);
    if (minuteEnd - hourEnd - 1 != 2) return false;
    std::size_t secondEnd = minuteEnd;
    if (at(minuteEnd) == U':') {
      secondEnd = digitRunEnd(minuteEnd + 1);
      if (secondEnd - minuteEnd - 1 != 2) return false;
    }
    const std::u32string_view hour(s_.data() + i, hourEnd - i);
    const std::u32string_view minute(s_.data() + hourEnd + 1, 2);
    const int h = std::stoi(toUtf8(hour));
    const int m = std::stoi(toUtf8(minute));
    const int sec = secondEnd > minuteEnd ? std::stoi(toUtf8(s_.substr(minuteEnd + 1, 2))) : 0;
    if (h > 24 || m > 59 || sec > 59) return false;
    if (h == 2)
      out.fixed(U'两', "liang3");
    else
      emitValue(out, hour);
    out.fixed(U'点', "dian3");
    if (m > 0 || secondEnd > minuteEnd) {
      if (m < 10) out.fixed(U'零', "ling2");
      emitValue(out, minute);
      out.fixed(U'分', "fen1");
    }
    if (secondEnd > minuteEnd) {
      const std::u32string_view second(s_.data() + minuteEnd + 1, 2);
      if (sec < 10 && sec > 0) out.fixed(U'零', "ling2");
      emitValue(out, second);
      out.fixed(U'秒', "miao3");
    }
    end = secondEnd;
    return true;
  }

  // v1.2.3 and 1.2.3: each part as a value, joined by 点.
  bool version(std::size_t i, Emitter& out, std::size_t& end) {
    std::vector<std::u32string_view> parts;
    std::size_t k = i;
    while (true) {
      const std::size_t partEnd = digitRunEnd(k);
      if (partEnd == k) return false;
      parts.emplace_back(s_.data() + k, partEnd - k);
      k = partEnd;
      if (at(k) != U'.' || !digitAt(k + 1)) break;
      ++k;
    }
    const bool afterV = i > 0 && (s_[i - 1] == U'v' || s_[i - 1] == U'V');
    if (parts.size() < 3 && !(afterV && parts.size() >= 2)) return false;
    for (std::size_t p = 0; p < parts.size(); ++p) {
      if (p > 0) out.fixed(U'点', "dian3");
      emitValue(out, parts[p]);
    }
    end = k;
    return true;
  }

  // One number with its signs and unit.
  std::size_t quantity(std::size_t i, Emitter& out) {
    lastWasDigits_ = false;
    std::size_t k = i;
    std::u32string_view currencyWord;
    if (currency(at(k))) {
      currencyWord = at(k) == U'$' ? U"美元" : at(k) == U'€' ? U"欧元" : at(k) == U'£' ? U"英镑" : U"元";
      ++k;
    }
    const bool negative = minus(at(k));
    if (negative) ++k;
    if (!digitAt(k)) return i;

    if (currencyWord.empty() && !negative) {
      std::size_t end = 0;
      if (date(k, out, end) || clockTime(k, out, end) || version(k, out, end)) return end;
    }

    // Integer part, with thousands separators ("12,345").
    std::size_t intEnd = digitRunEnd(k);
    std::u32string integer(s_.data() + k, intEnd - k);
    bool grouped = false;
    if (integer.size() <= 3) {
      while (at(intEnd) == U',' && digitRunEnd(intEnd + 1) == intEnd + 4) {
        integer.append(s_, intEnd + 1, 3);
        intEnd += 4;
        grouped = true;
      }
    }
    std::size_t end = intEnd;
    std::u32string_view fractionDigits;
    if (at(end) == U'.' && digitAt(end + 1)) {
      const std::size_t fractionEnd = digitRunEnd(end + 1);
      fractionDigits = std::u32string_view(s_.data() + end + 1, fractionEnd - end - 1);
      end = fractionEnd;
    }
    // 3/4 -> 四分之三
    if (fractionDigits.empty() && !grouped && currencyWord.empty() && at(end) == U'/' && digitAt(end + 1)) {
      const std::size_t denominatorEnd = digitRunEnd(end + 1);
      if (negative) out.fixed(U'负', "fu4");
      emitValue(out, std::u32string_view(s_.data() + end + 1, denominatorEnd - end - 1));
      out.fixed(U'分', "fen1");
      out.fixed(U'之', "zhi1");
      emitValue(out, integer);
      return denominatorEnd;
    }

    // What follows the number.
    enum class Sign { None, Percent, Permille, Celsius, Fahrenheit, Degree };
    Sign sign = Sign::None;
    std::optional<LatinUnit> unit;
    std::size_t after = end;
    const char32_t next = at(end);
    if (next == U'%') {
      sign = Sign::Percent;
      after = end + 1;
    } else if (next == U'‰') {
      sign = Sign::Permille;
      after = end + 1;
    } else if (next == U'℃' || (next == U'°' && at(end + 1) == U'C')) {
      sign = Sign::Celsius;
      after = end + (next == U'℃' ? 1 : 2);
    } else if (next == U'℉' || (next == U'°' && at(end + 1) == U'F')) {
      sign = Sign::Fahrenheit;
      after = end + (next == U'℉' ? 1 : 2);
    } else if (next == U'°') {
      sign = Sign::Degree;
      after = end + 1;
    } else if ((unit = latinUnit(end))) {
      after = end + unit->latin.size();
    }

    const bool structured = grouped || !fractionDigits.empty() || !currencyWord.empty() || negative ||
                            sign != Sign::None || unit.has_value();
    const bool isYear = !structured && integer.size() == 4 && at(end) == U'年';

    if (sign == Sign::Percent) emitWordFixed(out, U"百分之", {"bai3", "fen1", "zhi1"});
    if (sign == Sign::Permille) emitWordFixed(out, U"千分之", {"qian1", "fen1", "zhi1"});
    if (negative) {
      if (sign == Sign::Celsius || sign == Sign::Fahrenheit || sign == Sign::Degree)
        emitWordFixed(out, U"零下", {"ling2", "xia4"});
      else
        out.fixed(U'负', "fu4");
    }

    if (isYear) {
      if (options_.mode == NumberMode::Values)
        emitValue(out, integer);
      else
        emitDigits(out, integer, false);
    } else if (!structured && asDigits(integer, i, end)) {
      emitDigits(out, integer, options_.oneAsYao);
      lastWasDigits_ = true;
    } else if (fractionDigits.empty() && sign == Sign::None && !unit && currencyWord.empty() && integer.size() == 1 &&
               ((integer == U"1" && !anyOf(at(end), U":：+-−×÷=")) ||
                (integer == U"2" && anyOf(at(end), kCounters) && at(end) != U'点' && !(k > 0 && at(k - 1) == U'第')))) {
      // 1 and 2 before a counter are left to the tone rules and said 一/两.
      out.plain(integer == U"1" ? U'一' : U'两');
    } else if (options_.mode == NumberMode::Digits && !fractionDigits.empty()) {
      emitDigits(out, integer, false);
    } else if (integer.size() == 1 && integer == U"2" && at(end) == U'点' && fractionDigits.empty()) {
      out.fixed(U'两', "liang3");  // 2点 is two o'clock
    } else {
      emitValue(out, integer);
    }
    if (!fractionDigits.empty()) {
      out.fixed(U'点', "dian3");
      emitDigits(out, fractionDigits, false);
    }
    switch (sign) {
      case Sign::Celsius:
        emitWord(out, U"摄氏度");
        break;
      case Sign::Fahrenheit:
        emitWord(out, U"华氏度");
        break;
      case Sign::Degree:
        emitWord(out, U"度");
        break;
      default:
        break;
    }
    if (unit) emitWord(out, unit->chinese);
    if (!currencyWord.empty() && at(after) != U'元') emitWord(out, currencyWord);
    return after;
  }

  static void emitWordFixed(Emitter& out, std::u32string_view word, std::initializer_list<std::string_view> syllables) {
    auto syllable = syllables.begin();
    for (const char32_t c : word) out.fixed(c, *syllable++);
  }

  std::u32string s_;
  NumberOptions options_;
  bool lastWasDigits_ = false;
  bool inAddress_ = false;
};

// Full-width digits, letters and number signs read as ASCII; other
// full-width punctuation (，：) keeps its Chinese meaning.
std::u32string foldFullWidth(std::u32string text) {
  for (char32_t& c : text) {
    if (c >= U'０' && c <= U'９')
      c = c - U'０' + U'0';
    else if (c >= U'Ａ' && c <= U'Ｚ')
      c = c - U'Ａ' + U'A';
    else if (c >= U'ａ' && c <= U'ｚ')
      c = c - U'ａ' + U'a';
    else if (c == U'％')
      c = U'%';
    else if (c == U'．')
      c = U'.';
    else if (c == U'／')
      c = U'/';
    else if (c == U'－')
      c = U'-';
    else if (c == U'～' || c == U'〜')
      c = U'~';
    else if (c == U'＋')
      c = U'+';
    else if (c == U'＄')
      c = U'$';
  }
  return text;
}

int smallOption(std::string_view value, int highest) noexcept {
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
  if (value.size() != 1 || value[0] < '0' || value[0] > '0' + highest) return 0;
  return value[0] - '0';
}

}  // namespace

NumberOptions numberOptions(std::string_view rdn, std::string_view rcn) noexcept {
  return NumberOptions{.mode = static_cast<NumberMode>(smallOption(rdn, 3)), .oneAsYao = smallOption(rcn, 1) == 0};
}

std::vector<Piece> normalise(std::string_view utf8, const NumberOptions& options) {
  return Scanner(foldFullWidth(toU32(utf8)), options).run();
}

std::string joinedText(const std::vector<Piece>& pieces) {
  std::string text;
  for (const Piece& piece : pieces) text += piece.text;
  return text;
}

}  // namespace vemora::speech::reading
