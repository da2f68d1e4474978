#include "dictionary_store.h"

#include <cstdlib>

namespace vemora::speech::reading {

std::filesystem::path dictionaryPath(std::string_view named) {
  if (!named.empty()) return std::filesystem::path(std::string(named));
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::filesystem::path(config) / "vemora" / "dictionary.txt";
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::filesystem::path(home) / ".config" / "vemora" / "dictionary.txt";
  return {};
}

DictionaryStore& DictionaryStore::instance() {
  static DictionaryStore store;
  return store;
}

void DictionaryStore::load(std::string_view named) {
  const std::filesystem::path path = dictionaryPath(named);
  std::string text;
  auto dictionary =
      std::make_shared<UserDictionary>(path.empty() ? UserDictionary{} : UserDictionary::load(path, text));
  std::string report;
  for (const DictionaryProblem& problem : dictionary->problems()) {
    report += path.string() + ':';
    if (problem.line > 0) report += std::to_string(problem.line) + ':';
    report += ' ' + problem.message + '\n';
  }
  const std::lock_guard lock(mutex_);
  current_ = std::move(dictionary);
  report_ = std::move(report);
  text_ = std::move(text);
}

void DictionaryStore::use(std::string_view text) {
  auto dictionary = std::make_shared<UserDictionary>(UserDictionary::parse(text));
  const std::lock_guard lock(mutex_);
  current_ = std::move(dictionary);
  report_.clear();
  text_ = std::string(text);
}

std::string DictionaryStore::text() const {
  const std::lock_guard lock(mutex_);
  return text_;
}

std::shared_ptr<const UserDictionary> DictionaryStore::current() const {
  const std::lock_guard lock(mutex_);
  return current_;
}

std::string DictionaryStore::report() const {
  const std::lock_guard lock(mutex_);
  return report_;
}

}  // namespace vemora::speech::reading
