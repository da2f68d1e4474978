// sd_vemora: Vemora's voices for the whole desktop, as a Speech Dispatcher
// output module. The server starts it with its configuration file and
// speaks the module protocol on standard input and output.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "app/sd/module_protocol.h"

int main(int argc, char** argv) {
  // The server may go away at any time; its pipe then reports an error.
  std::signal(SIGPIPE, SIG_IGN);
  // The protocol gets the real standard output; whatever a library prints
  // there goes to standard error (the server's log) instead of into a reply.
  const int wireFd = ::dup(STDOUT_FILENO);
  if (wireFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::perror("sd_vemora: standard output");
    return 1;
  }

  vemora::sd::ModuleConfig config;
  if (argc >= 2 && argv[1][0] != '\0') {
    std::string warnings;
    std::string error;
    if (!vemora::sd::readModuleConfig(argv[1], config, warnings, error)) {
      std::fprintf(stderr, "sd_vemora: %s\n", error.c_str());
      return 1;
    }
    std::fputs(warnings.c_str(), stderr);
  }
  vemora::sd::LineReader in(STDIN_FILENO);
  vemora::sd::ModuleWire out(wireFd);
  return vemora::sd::ModuleProtocol(in, out, config).run();
}
