// A recording stand-in for libvemora-audio.so: logs each call with its
// arguments, keeps the bytes of streams opened from memory and sounds
// nothing, but keeps each stream's position as a player would: every
// Audio_ChannelIsActive poll of a playing stream "hears" the next kChunk
// bytes, and FakeAudio_Heard tells which.
// Audio_GetVolume is left out on purpose: binding it must fail. A child
// process started by a test also appends its log to FAKE_AUDIO_LOG_FILE.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "fake_log_file.h"
#include "fake_modules.h"
#include "vemora_audio.h"

namespace {

// Bytes a playing stream sounds at each poll.
constexpr uint64_t kChunk = 320;

struct Stream {
  std::string bytes;
  std::string source;   // the file's name, or "memory" or the URL
  uint64_t length = 0;  // g_activePolls chunks, as set when it was opened
  uint64_t position = 0;
  bool playing = false;
  bool paused = false;
};

std::mutex g_mutex;
// The log, mirrored into FAKE_AUDIO_LOG_FILE when that names a file.
struct Log {
  std::string text;
  vemora::fakes::LogFile file{"FAKE_AUDIO_LOG_FILE"};
  Log& operator+=(const std::string& part) {
    text += part;
    file.Append(part);
    return *this;
  }
};
Log g_log;
std::string g_logCopy;
std::map<AudioStream, Stream> g_streams;
AudioStream g_nextStream = 1;
std::string g_lastMemoryBytes;  // kept after the stream is freed
std::string g_heard;            // "<source> <position>\n" per chunk heard, kept after the stream is freed
std::string g_heardCopy;
int g_activePolls = 1;
bool g_initialised = false;

std::string pointer(const void* value) { return value ? "set" : "(null)"; }
std::string number(uint64_t value) { return std::to_string(value); }

}  // namespace

extern "C" {

int Audio_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_Init device=" + std::to_string(device) + " freq=" + number(freq) + " flags=" + number(flags) +
           " window=" + pointer(window) + " clsid=" + pointer(clsid) + "\n";
  if (g_initialised) return 0;
  g_initialised = true;
  return 1;
}

int Audio_Free(void) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_Free\n";
  const bool was = g_initialised;
  g_initialised = false;
  g_streams.clear();
  return was ? 1 : 0;
}

AudioStream Audio_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_StreamCreateFile mem=" + std::to_string(mem);
  if (!mem) g_log += std::string(" file=") + (file ? static_cast<const char*>(file) : "(null)");
  g_log += " offset=" + number(offset) + " length=" + number(length) + " flags=" + number(flags) + "\n";
  if (!file || (mem && length == 0)) return 0;
  const AudioStream handle = g_nextStream++;
  Stream& stream = g_streams[handle];
  stream.length = static_cast<uint64_t>(g_activePolls) * kChunk;
  if (mem) {
    stream.bytes.assign(static_cast<const char*>(file), length);
    stream.source = "memory";
    g_lastMemoryBytes = stream.bytes;
  } else {
    stream.source = static_cast<const char*>(file);
  }
  return handle;
}

AudioStream Audio_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, AudioDownloadProc* proc,
                                  void* user) {
  std::lock_guard lock(g_mutex);
  g_log += std::string("Audio_StreamCreateURL url=") + (url ? url : "(null)") + " offset=" + number(offset) +
           " flags=" + number(flags) + " proc=" + pointer(reinterpret_cast<const void*>(proc)) +
           " user=" + pointer(user) + "\n";
  if (!url) return 0;
  const AudioStream handle = g_nextStream++;
  g_streams[handle].source = url;
  g_streams[handle].length = static_cast<uint64_t>(g_activePolls) * kChunk;
  return handle;
}

int Audio_ChannelPlay(AudioStream stream, int restart) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_ChannelPlay stream=" + number(stream) + " restart=" + std::to_string(restart) + "\n";
  auto it = g_streams.find(stream);
  if (it == g_streams.end()) return 0;
  if (restart) it->second.position = 0;
  it->second.playing = true;
  it->second.paused = false;
  return 1;
}

int Audio_ChannelPause(AudioStream stream) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_ChannelPause stream=" + number(stream) + "\n";
  auto it = g_streams.find(stream);
  if (it == g_streams.end() || !it->second.playing) return 0;
  it->second.playing = false;
  it->second.paused = true;
  return 1;
}

int Audio_ChannelStop(AudioStream stream) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_ChannelStop stream=" + number(stream) + "\n";
  return g_streams.count(stream) ? 1 : 0;
}

uint32_t Audio_ChannelIsActive(AudioStream stream) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_ChannelIsActive stream=" + number(stream) + "\n";
  auto it = g_streams.find(stream);
  if (it == g_streams.end()) return AUDIO_ACTIVE_STOPPED;
  Stream& s = it->second;
  if (s.paused) return AUDIO_ACTIVE_PAUSED;
  if (!s.playing) return AUDIO_ACTIVE_STOPPED;
  if (s.position >= s.length) {
    s.playing = false;
    return AUDIO_ACTIVE_STOPPED;
  }
  g_heard += s.source + " " + number(s.position) + "\n";
  s.position = std::min(s.position + kChunk, s.length);
  return AUDIO_ACTIVE_PLAYING;
}

uint64_t Audio_ChannelGetPosition(AudioStream stream, uint32_t mode) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_ChannelGetPosition stream=" + number(stream) + " mode=" + number(mode) + "\n";
  auto it = g_streams.find(stream);
  return it == g_streams.end() || mode != AUDIO_POS_BYTE ? AUDIO_BAD_POSITION : it->second.position;
}

int Audio_ChannelSetPosition(AudioStream stream, uint64_t position, uint32_t mode) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_ChannelSetPosition stream=" + number(stream) + " position=" + number(position) +
           " mode=" + number(mode) + "\n";
  auto it = g_streams.find(stream);
  if (it == g_streams.end() || mode != AUDIO_POS_BYTE || position > it->second.length) return 0;
  it->second.position = position;
  return 1;
}

uint64_t Audio_ChannelGetLength(AudioStream stream, uint32_t mode) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_ChannelGetLength stream=" + number(stream) + " mode=" + number(mode) + "\n";
  return AUDIO_BAD_POSITION;
}

double Audio_ChannelBytes2Seconds(AudioStream, uint64_t) { return -1.0; }
uint64_t Audio_ChannelSeconds2Bytes(AudioStream, double) { return AUDIO_BAD_POSITION; }

int Audio_StreamFree(AudioStream stream) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_StreamFree stream=" + number(stream) + "\n";
  return g_streams.erase(stream) ? 1 : 0;
}

int Audio_SetVolume(float) { return 0; }

int Audio_SetConfig(uint32_t option, uint32_t value) {
  std::lock_guard lock(g_mutex);
  g_log += "Audio_SetConfig option=" + number(option) + " value=" + number(value) + "\n";
  return option == AUDIO_CONFIG_NET_CONNECT_TIMEOUT || option == AUDIO_CONFIG_NET_TIMEOUT ? 1 : 0;
}

const char* FakeAudio_Log(void) {
  std::lock_guard lock(g_mutex);
  g_logCopy = g_log.text;
  return g_logCopy.c_str();
}

const char* FakeAudio_Heard(void) {
  std::lock_guard lock(g_mutex);
  g_heardCopy = g_heard;
  return g_heardCopy.c_str();
}

void FakeAudio_Reset(void) {
  std::lock_guard lock(g_mutex);
  g_log.text.clear();
  g_streams.clear();
  g_lastMemoryBytes.clear();
  g_heard.clear();
  g_activePolls = 1;
}

void FakeAudio_SetActivePolls(int polls) {
  std::lock_guard lock(g_mutex);
  g_activePolls = polls;
}

const void* FakeAudio_LastStreamData(uint64_t* length) {
  std::lock_guard lock(g_mutex);
  *length = g_lastMemoryBytes.size();
  return g_lastMemoryBytes.data();
}

static void (*g_unloadHook)(void) = nullptr;

void FakeAudio_SetUnloadHook(void (*hook)(void)) { g_unloadHook = hook; }

// Runs when the last reference to this stand-in is closed.
__attribute__((destructor)) static void reportUnload(void) {
  if (g_unloadHook != nullptr) g_unloadHook();
}

// Runs as this stand-in is loaded. FAKE_AUDIO_LOAD_DELAY_MS makes loading
// slow, so that concurrent first calls all arrive while it is under way.
__attribute__((constructor)) static void delayLoad(void) {
  if (const char* delay = std::getenv("FAKE_AUDIO_LOAD_DELAY_MS"))
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
}

}  // extern "C"
