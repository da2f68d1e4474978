// vemora-say --pinyin with the real speech module: for everyday texts with
// numbers, polyphones and an English word it prints the syllables a person
// says, one line per sentence; --dictionary changes them and reports the
// lines it skips.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

struct SayRun {
  int status = -1;
  std::string out;
  std::string err;
};

SayRun say(const vemora::testing::TempDir& dir, const std::string& arguments, const std::string& input) {
  std::ofstream(dir.path() / "in.txt") << input;
  const std::string command = std::string("'") + VEMORA_SAY + "' " + arguments + " -f '" +
                              (dir.path() / "in.txt").string() + "' >'" + (dir.path() / "out.txt").string() + "' 2>'" +
                              (dir.path() / "err.txt").string() + "'";
  SayRun run;
  const int status = std::system(command.c_str());
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = vemora::testing::readFile(dir.path() / "out.txt");
  run.err = vemora::testing::readFile(dir.path() / "err.txt");
  return run;
}

TEST(SayPinyin, PrintsWhatAPersonSaysForEachSentence) {
  const vemora::testing::TempDir dir;
  const SayRun run = say(dir, "--pinyin --dictionary '" + (dir.path() / "none.txt").string() + "'",
                      "价格是12.5元。2017年。湿度85%。气温-3℃。电话13812345678。银行行长。重新。我用Windows上网");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "jia4 ge2 shi4 shi2 er4 dian3 wu3 yuan2\n"
            "er4 ling2 yi1 qi1 nian2\n"
            "shi1 du4 bai3 fen1 zhi1 ba1 shi2 wu3\n"
            "qi4 wen1 ling2 xia4 san1 she4 shi4 du4\n"
            "dian4 hua4 yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1\n"
            "yin2 hang2 hang2 zhang3\n"
            "chong2 xin1\n"
            "wo3 yong4 en:Windows shang4 wang3\n");
  EXPECT_EQ(run.err, "");
}

TEST(SayPinyin, TheDictionaryChangesTheReadingAndItsBadLinesAreReported) {
  const vemora::testing::TempDir dir;
  const auto dictionary = dir.path() / "words.txt";
  std::ofstream(dictionary) << "行长\txing2 zhang3\n\n喵星人\tmiao1 xing1 ren2\nnot a line\n";
  const SayRun run = say(dir, "--pinyin --dictionary '" + dictionary.string() + "'", "银行行长。我是喵星人");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "yin2 hang2 xing2 zhang3\nwo3 shi4 miao1 xing1 ren2\n");
  EXPECT_EQ(run.err,
            "vemora-say: dictionary: " + dictionary.string() + ":4: no tab between the word and its reading\n");
}

TEST(SayPinyin, ADictionaryNameWithACommaIsRefused) {
  const vemora::testing::TempDir dir;
  const SayRun run = say(dir, "--pinyin --dictionary 'a,b.txt'", "你好");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
}

}  // namespace
