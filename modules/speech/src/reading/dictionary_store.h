// The user dictionary of the running library: read at each login from the
// path the login parameters name ("dictionary=PATH"; the library reads
// them, see parameter_text.h) or from $XDG_CONFIG_HOME/vemora/dictionary.txt
// (~/.config when XDG_CONFIG_HOME is unset or not absolute), with the
// problems its lines had.
#ifndef VEMORA_SPEECH_READING_DICTIONARY_STORE_H
#define VEMORA_SPEECH_READING_DICTIONARY_STORE_H

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "user_dictionary.h"

namespace vemora::speech::reading {

// Where the dictionary is read from: `named` (the login's dictionary value,
// empty when none), else the configuration folder's; empty when no path can
// be formed.
std::filesystem::path dictionaryPath(std::string_view named);

class DictionaryStore {
 public:
  static DictionaryStore& instance();

  // Reads the dictionary for a login that names `named` (empty: none). Any thread.
  void load(std::string_view named);
  // Takes a dictionary's text as the library read it at its login: what a
  // synthesis process reads instead of the file. Problems are not reported.
  // Any thread.
  void use(std::string_view text);
  // The text of the current dictionary as read ("" when none was). Any
  // thread.
  std::string text() const;
  // The dictionary of the last login (never null). Sessions keep the one
  // they were given while a new login reads another. Any thread.
  std::shared_ptr<const UserDictionary> current() const;
  // One "PATH:LINE: message" line for each problem of the last load ("PATH:
  // message" for the file as a whole), "" when none. Any thread.
  std::string report() const;

 private:
  DictionaryStore() = default;

  mutable std::mutex mutex_;
  std::shared_ptr<const UserDictionary> current_ = std::make_shared<UserDictionary>();
  std::string report_;
  std::string text_;
};

}  // namespace vemora::speech::reading

#endif
