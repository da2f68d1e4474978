#include "app/say/audio_library_messages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "app/say/say_error.h"

namespace vemora::say {
namespace {

// The C interfaces used, as the libraries declare them; bound with dlsym so
// the program neither links nor includes them.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);
using SdlLogOutput = void (*)(void* user, int category, int priority, const char* message);
using SdlLogSetOutputFunction = void (*)(SdlLogOutput callback, void* user);
using SdlGetError = const char* (*)();

// The libraries are the ones SDL and the audio module use; they stay loaded
// (RTLD_NODELETE), so the handlers stay valid however often they are opened.
constexpr const char* kAlsaLibrary = "libasound.so.2";
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

std::mutex g_mutex;  // the messages may come from SDL's audio thread
bool g_verbose = false;
std::string g_kept;
SdlGetError g_sdlGetError = nullptr;

void report(const char* source, const std::string& message) {
  std::lock_guard lock(g_mutex);
  if (g_verbose) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgramName.data(), source, message.c_str());
  } else {
    g_kept += std::string(source) + ": " + message + "\n";
  }
}

extern "C" void onAlsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, fmt);
  std::vsnprintf(text, sizeof text, fmt, arguments);
  va_end(arguments);
  std::string message = std::string(function ? function : "?") + ": " + text;
  if (err != 0) message += " (error " + std::to_string(err) + ")";
  (void)file;
  (void)line;
  report("ALSA", message);
}

extern "C" void onSdlMessage(void*, int, int, const char* message) { report("SDL", message ? message : ""); }

template <typename Fn>
Fn bind(void* library, const char* name) {
  return library ? reinterpret_cast<Fn>(::dlsym(library, name)) : nullptr;
}

}  // namespace

void CaptureAudioLibraryMessages(bool verbose) {
  {
    std::lock_guard lock(g_mutex);
    g_verbose = verbose;
  }
  void* alsa = ::dlopen(kAlsaLibrary, RTLD_NOW | RTLD_NODELETE);
  if (const auto setHandler = bind<AlsaSetErrorHandler>(alsa, "snd_lib_error_set_handler")) setHandler(onAlsaMessage);
  void* sdl = ::dlopen(kSdlLibrary, RTLD_NOW | RTLD_NODELETE);
  if (const auto setOutput = bind<SdlLogSetOutputFunction>(sdl, "SDL_LogSetOutputFunction"))
    setOutput(onSdlMessage, nullptr);
  g_sdlGetError = bind<SdlGetError>(sdl, "SDL_GetError");
}

std::string AudioLibraryDetails() {
  std::string details;
  {
    std::lock_guard lock(g_mutex);
    details = g_kept;
  }
  if (g_sdlGetError) {
    if (const char* error = g_sdlGetError(); error && error[0] != '\0') details += "SDL: " + std::string(error) + "\n";
  }
  return details;
}

}  // namespace vemora::say
