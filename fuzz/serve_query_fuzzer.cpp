// vemora-serve's handling of a request: arbitrary bytes as the query of
// GET /text2audio, decoded as the server does, answered by
// the service over the recording speech stand-in (which renders nothing, so
// every request is about its checking, not about eSpeak). Every answer is a
// known status with a reason or a WAV image.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/serve/request_rules.h"
#include "app/serve/text_audio_service.h"
#include "modules/module_images.h"
#include "platform/module_files.h"
#include "platform/module_names.h"

namespace {

namespace fs = std::filesystem;

void check(bool condition) {
  if (!condition) std::abort();
}

vemora::serve::ModuleSynthesis* synthesis = nullptr;
vemora::serve::TextAudioService* service = nullptr;

std::optional<std::string> parameter(const vemora::serve::Parameters& params, const char* name) {
  const auto found = params.find(name);
  if (found == params.end()) return std::nullopt;
  return found->second;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The stand-in takes the speech module's place in a module folder of our own.
  char base[] = "/tmp/vemora-fuzz-XXXXXX";
  check(::mkdtemp(base) != nullptr);
  vemora::platform::setModuleFolderBase(base);
  const fs::path folder = vemora::platform::moduleFolder(vemora::modules::imageMark());
  check(!folder.empty());
  const fs::path module = folder / std::string(vemora::platform::kSpeechModuleFile);
  fs::copy_file(FAKE_SPEECH_MODULE, module, fs::copy_options::overwrite_existing);
  fs::permissions(module, fs::perms::owner_all);
  synthesis = new vemora::serve::ModuleSynthesis;
  std::string reason;
  check(synthesis->Start(reason));
  service = new vemora::serve::TextAudioService(*synthesis);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string query(reinterpret_cast<const char*>(data), size);
  vemora::serve::Parameters params;
  vemora::serve::AddUrlEncoded(query, params);
  const vemora::serve::TextAudioAnswer answer = service->Answer({.lan = parameter(params, "lan"),
                                                                 .ie = parameter(params, "ie"),
                                                                 .text = parameter(params, "text"),
                                                                 .spd = parameter(params, "spd"),
                                                                 .per = parameter(params, "per")});
  if (answer.status == 200) {
    check(answer.contentType == "audio/wav");
    check(answer.body.size() > 44 && answer.body.compare(0, 4, "RIFF") == 0);
  } else {
    check(answer.status == 400 || answer.status == 413 || answer.status == 500);
    check(answer.contentType.starts_with("text/plain") && answer.body.size() > 1);
  }
  return 0;
}
