#include <gtest/gtest.h>

#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include "app/time_text.h"

namespace vemora {
namespace {

TEST(TimeToText, WritesTheTimeDownToItsLastNonZeroPart) {
  struct Case {
    DateTime time;
    const char* text;
  };
  const Case cases[] = {
      {{2017, 11, 22, 9, 48, 13}, "2017年11月22日9时48分13秒"}, {{2017, 11, 22, 10, 5, 0}, "2017年11月22日10时5分"},
      {{2017, 11, 22, 10, 0, 0}, "2017年11月22日10时"},         {{2017, 11, 22, 0, 0, 0}, "2017年11月22日"},
      {{2017, 11, 22, 0, 0, 7}, "2017年11月22日0时0分7秒"},     {{2017, 11, 22, 0, 5, 0}, "2017年11月22日0时5分"},
      {{2017, 3, 5, 7, 5, 9}, "2017年3月5日7时5分9秒"},         {{2000, 1, 1, 23, 59, 59}, "2000年1月1日23时59分59秒"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeToText(c.time), c.text);
}

// The time read back from the text, as a local date and time.
QDateTime timeWritten(const std::string& text) {
  static const QRegularExpression pattern(
      QStringLiteral("^(\\d+)年(\\d+)月(\\d+)日(?:(\\d+)时(?:(\\d+)分(?:(\\d+)秒)?)?)?$"));
  const QRegularExpressionMatch match = pattern.match(QString::fromStdString(text));
  if (!match.hasMatch()) return {};
  const auto part = [&](int index) { return match.captured(index).isEmpty() ? 0 : match.captured(index).toInt(); };
  return QDateTime(QDate(part(1), part(2), part(3)), QTime(part(4), part(5), part(6)));
}

// Checked against Qt's reading of the local clock, taken on both sides of the
// call. The test runs in a zone 13:45 ahead of UTC, where the local date and
// hour differ from UTC's, so a conversion in the wrong zone shows.
TEST(TimeToText, WithoutATimeWritesTheLocalClock) {
  ASSERT_EQ(QDateTime::currentDateTime().offsetFromUtc(), (13 * 60 + 45) * 60) << "the test's time zone is not set";
  QDateTime before = QDateTime::currentDateTime();
  before.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
  const std::string text = TimeToText();
  const QDateTime after = QDateTime::currentDateTime();
  const QDateTime written = timeWritten(text);
  ASSERT_TRUE(written.isValid()) << text;
  EXPECT_LE(before, written) << text;
  EXPECT_LE(written, after) << text;
}

}  // namespace
}  // namespace vemora
