// A recording stand-in for libvemora-audio.so, built from the same header.
// Every call is logged as text; tests read the log through FakeAudio_Call.
// Audio_GetVolume is left out on purpose: binding it must fail.

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "vemora_audio.h"

namespace {

std::mutex g_mutex;
std::vector<std::string> g_calls;

void record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void record(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  std::lock_guard lock(g_mutex);
  g_calls.emplace_back(line);
}

}  // namespace

extern "C" {

AUDIO_API size_t FakeAudio_CallCount() {
  std::lock_guard lock(g_mutex);
  return g_calls.size();
}

// The text of call `index`; valid until the next FakeAudio_Reset.
AUDIO_API const char* FakeAudio_Call(size_t index) {
  std::lock_guard lock(g_mutex);
  return index < g_calls.size() ? g_calls[index].c_str() : nullptr;
}

AUDIO_API void FakeAudio_Reset() {
  std::lock_guard lock(g_mutex);
  g_calls.clear();
}

int Audio_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid) {
  record("Audio_Init(%d,%u,%u,%p,%p)", device, freq, flags, window, clsid);
  return 1;
}
int Audio_Free() {
  record("Audio_Free()");
  return 1;
}
AudioStream Audio_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t flags) {
  if (mem) {
    // Show the bytes the library was handed, so a test can tell them apart.
    std::string data(static_cast<const char*>(file), static_cast<size_t>(length));
    record("Audio_StreamCreateFile(mem,%s,%" PRIu64 ",%" PRIu64 ",%u)", data.c_str(), offset, length, flags);
  } else {
    record("Audio_StreamCreateFile(file,%s,%" PRIu64 ",%" PRIu64 ",%u)", static_cast<const char*>(file), offset, length,
           flags);
  }
  return 7;
}
AudioStream Audio_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, AudioDownloadProc* proc,
                                  void* user) {
  record("Audio_StreamCreateURL(%s,%u,%u,%p,%p)", url, offset, flags, reinterpret_cast<void*>(proc), user);
  return 9;
}
int Audio_ChannelPlay(AudioStream stream, int restart) {
  record("Audio_ChannelPlay(%u,%d)", stream, restart);
  return 1;
}
int Audio_ChannelPause(AudioStream stream) {
  record("Audio_ChannelPause(%u)", stream);
  return 1;
}
int Audio_ChannelStop(AudioStream stream) {
  record("Audio_ChannelStop(%u)", stream);
  return 1;
}
uint32_t Audio_ChannelIsActive(AudioStream stream) {
  record("Audio_ChannelIsActive(%u)", stream);
  return stream == 0 ? AUDIO_ACTIVE_STOPPED : AUDIO_ACTIVE_PLAYING;
}
uint64_t Audio_ChannelGetPosition(AudioStream stream, uint32_t mode) {
  record("Audio_ChannelGetPosition(%u,%u)", stream, mode);
  return 12346;
}
int Audio_ChannelSetPosition(AudioStream stream, uint64_t position, uint32_t mode) {
  record("Audio_ChannelSetPosition(%u,%" PRIu64 ",%u)", stream, position, mode);
  return 1;
}
uint64_t Audio_ChannelGetLength(AudioStream stream, uint32_t mode) {
  record("Audio_ChannelGetLength(%u,%u)", stream, mode);
  return 64000;
}
double Audio_ChannelBytes2Seconds(AudioStream stream, uint64_t position) {
  record("Audio_ChannelBytes2Seconds(%u,%" PRIu64 ")", stream, position);
  return 2.0;
}
uint64_t Audio_ChannelSeconds2Bytes(AudioStream stream, double seconds) {
  record("Audio_ChannelSeconds2Bytes(%u,%.1f)", stream, seconds);
  return 32000;
}
int Audio_StreamFree(AudioStream stream) {
  record("Audio_StreamFree(%u)", stream);
  return 1;
}
int Audio_SetVolume(float volume) {
  record("Audio_SetVolume(%.2f)", static_cast<double>(volume));
  return 1;
}

}  // extern "C"
