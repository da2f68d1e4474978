// vemora-say: the speech pipeline of the window, without a window, for
// scripts and headless machines.

#include <cstdio>
#include <exception>
#include <string_view>
#include <vector>

#include "app/say/listings.h"
#include "app/say/partial_output.h"
#include "app/say/reading_preview.h"
#include "app/say/say_error.h"
#include "app/say/say_options.h"
#include "app/say/speak_command.h"
#include "app/say/text_input.h"
#include "platform/binding.h"
#include "speech/sound_file_output.h"

namespace {

constexpr std::string_view kProgram = vemora::say::kProgramName;

// A module or function that cannot be bound ends the process without
// unwinding (see binding.h), so the partial output is removed here; the
// binding then exits with status 1.
void reportFatal(const std::string& message) {
  vemora::say::RemovePartialOutput();
  std::fprintf(stderr, "%s: %s\n", kProgram.data(), message.c_str());
}

int run(const std::vector<std::string_view>& arguments) {
  using namespace vemora::say;
  const SayOptions options = ParseArguments(arguments);
  switch (options.action) {
    case Action::Help:
      std::fputs(UsageText(kProgram).c_str(), stdout);
      break;
    case Action::ListVoices:
      PrintVoices(stdout);
      break;
    case Action::Split:
      PrintSentences(ReadText(options), stdout);
      break;
    case Action::Pinyin:
      PrintReadingPreview(options, stdout, stderr);
      break;
    case Action::Speak:
      SpeakText(options);
      break;
  }
  if (std::fflush(stdout) != 0) throw SayError("cannot write to standard output");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  vemora::platform::setFatalHandler(reportFatal);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  try {
    return run(arguments);
  } catch (const vemora::say::SayError& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), error.what());
    if (error.exitStatus() == vemora::say::kExitUsage) {
      std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram.data());
    }
    return error.exitStatus();
  } catch (const vemora::SoundFileError& error) {
    // A name of an unknown type is the command line's fault.
    const bool usage = error.kind() == vemora::SoundFileError::Kind::unknownType;
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), error.what());
    if (usage) std::fprintf(stderr, "Try '%s --help' for more information.\n", kProgram.data());
    return usage ? vemora::say::kExitUsage : vemora::say::kExitFailure;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", kProgram.data(), error.what());
    return vemora::say::kExitFailure;
  }
}
