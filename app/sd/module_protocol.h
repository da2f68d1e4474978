#pragma once
// Speech Dispatcher's output-module protocol on a pipe pair: INIT, then
// AUDIO, LOGLEVEL, DEBUG, SET, SPEAK, CHAR, KEY, SOUND_ICON, STOP, PAUSE,
// LIST VOICES and QUIT, answered with the server's reply codes; the events
// come from the ModuleSpeaker.
//
// Threads: construct and run on one thread (the module's main thread).

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/sd/module_wire.h"

namespace vemora::sd {

struct ModuleConfig {
  // Whether audio is handed to the server when it offers to play it.
  bool serverAudio = true;
  // Whether the text of each message, as it will be read, goes to the log.
  bool logText = false;
};

// Reads the module's configuration file (lines "Key value", "#" comments):
// VemoraServerAudio yes|no, VemoraLogText yes|no. An unknown key is named in `warnings` and
// skipped; a file that cannot be read or a bad value is an error (false,
// `error` says why).
bool readModuleConfig(const std::filesystem::path& file, ModuleConfig& config, std::string& warnings,
                      std::string& error);

class ModuleProtocol {
 public:
  ModuleProtocol(LineReader& in, ModuleWire& out, ModuleConfig config) : in_(in), out_(out), config_(config) {}
  ~ModuleProtocol();
  ModuleProtocol(const ModuleProtocol&) = delete;
  ModuleProtocol& operator=(const ModuleProtocol&) = delete;

  // Serves the server until QUIT (0) or the end of input (0); 1 when the
  // speech library cannot start, 3 when the first line is not INIT.
  int run();

 private:
  void log(const std::string& line);

  LineReader& in_;
  ModuleWire& out_;
  ModuleConfig config_;
  std::FILE* debugLog_ = nullptr;
  int logLevel_ = 3;  // the server's: at 5 (everything) the text spoken is logged too
};

}  // namespace vemora::sd
