// Prints the reader's preview line for every row of a reading table
// (tests/reading/everyday_readings.tsv), one line per row in the table's
// order: category, part and the line, separated by tabs. The comparison
// with pinyin-pro (compare_pinyin_pro.sh) scores these lines.
//   reading_table TABLE [taiwan]
#include <fstream>
#include <iostream>
#include <string>

#include "reading/reader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: reading_table TABLE [taiwan]\n";
    return 2;
  }
  std::ifstream table(argv[1]);
  if (!table) {
    std::cerr << "reading_table: cannot open " << argv[1] << "\n";
    return 1;
  }
  using namespace vemora::speech::reading;
  const Reader reader(Lexicon::builtin());
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line.front() == '#') continue;
    const auto first = line.find('\t');
    const auto second = line.find('\t', first + 1);
    const auto third = line.find('\t', second + 1);
    if (third == std::string::npos) continue;
    const std::string text = line.substr(second + 1, third - second - 1);
    std::cout << line.substr(0, second) << '\t' << previewLine(reader.read(text, {})) << '\n';
  }
  return 0;
}
