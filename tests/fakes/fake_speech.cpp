// A recording stand-in for libvemora-speech.so: logs each call with its
// arguments and answers as the test scripted it.
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "fake_modules.h"
#include "vemora_speech.h"

namespace {

struct AudioAnswer {
  std::string bytes;
  int status;
  int errorCode;
};

std::mutex g_mutex;
std::string g_log;
std::string g_logCopy;
std::optional<std::string> g_sessionId;
std::map<std::string, int> g_results;
std::deque<AudioAnswer> g_audio;
std::string g_currentPiece;
std::map<int, std::string> g_messages;

void resetLocked() {
  g_log.clear();
  g_sessionId = "fake-session-1";
  g_results.clear();
  g_audio.clear();
}

struct Initialiser {
  Initialiser() { resetLocked(); }
} g_initialiser;

std::string text(const char* value) { return value ? std::string(value) : std::string("(null)"); }

std::string hex(const void* data, unsigned int length) {
  if (!data) return "(null)";
  static const char digits[] = "0123456789abcdef";
  std::string out;
  const auto* bytes = static_cast<const unsigned char*>(data);
  for (unsigned int i = 0; i < length; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xF];
  }
  return out;
}

int result(const char* function) {
  auto it = g_results.find(function);
  return it == g_results.end() ? 0 : it->second;
}

}  // namespace

extern "C" {

int TtsLogin(const char* user, const char* password, const char* params) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsLogin user=" + text(user) + " password=" + text(password) + " params=" + text(params) + "\n";
  return result("TtsLogin");
}

const char* TtsSessionBegin(const char* params, int* errorCode) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsSessionBegin params=" + text(params) + " errorCode=" + (errorCode ? "set" : "(null)") + "\n";
  if (errorCode) *errorCode = g_sessionId ? 0 : TTS_ERROR_INVALID_PARAMS;
  return g_sessionId ? g_sessionId->c_str() : nullptr;
}

int TtsTextPut(const char* sessionId, const void* textBytes, unsigned int length, const char* params) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsTextPut session=" + text(sessionId) + " length=" + std::to_string(length) +
           " text=" + hex(textBytes, length) + " params=" + text(params) + "\n";
  return result("TtsTextPut");
}

const void* TtsAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsAudioGet session=" + text(sessionId) + "\n";
  if (g_audio.empty()) {
    *length = 0;
    *synthStatus = TTS_AUDIO_DONE;
    *errorCode = 0;
    return nullptr;
  }
  AudioAnswer answer = std::move(g_audio.front());
  g_audio.pop_front();
  g_currentPiece = std::move(answer.bytes);
  *length = static_cast<unsigned int>(g_currentPiece.size());
  *synthStatus = answer.status;
  *errorCode = answer.errorCode;
  return g_currentPiece.empty() ? nullptr : g_currentPiece.data();
}

int TtsSessionEnd(const char* sessionId, const char* hints) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsSessionEnd session=" + text(sessionId) + " hints=" + text(hints) + "\n";
  return result("TtsSessionEnd");
}

int TtsLogout(void) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsLogout\n";
  return result("TtsLogout");
}

int TtsSessionAbort(const char* sessionId) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsSessionAbort session=" + text(sessionId) + "\n";
  return result("TtsSessionAbort");
}

// "fake error <code>", so a caller's message can be traced to the code it came from.
const char* TtsErrorMessage(int errorCode) {
  std::lock_guard lock(g_mutex);
  g_log += "TtsErrorMessage code=" + std::to_string(errorCode) + "\n";
  // Map nodes never move, so every text handed out stays valid.
  const auto [it, added] = g_messages.try_emplace(errorCode, "fake error " + std::to_string(errorCode));
  return it->second.c_str();
}

const char* FakeSpeech_Log(void) {
  std::lock_guard lock(g_mutex);
  g_logCopy = g_log;
  return g_logCopy.c_str();
}

void FakeSpeech_Reset(void) {
  std::lock_guard lock(g_mutex);
  resetLocked();
}

void FakeSpeech_SetSessionId(const char* sessionId) {
  std::lock_guard lock(g_mutex);
  g_sessionId = sessionId ? std::optional<std::string>(sessionId) : std::nullopt;
}

void FakeSpeech_SetResult(const char* function, int value) {
  std::lock_guard lock(g_mutex);
  g_results[function] = value;
}

void FakeSpeech_AddAudio(const void* data, unsigned int length, int synthStatus, int errorCode) {
  std::lock_guard lock(g_mutex);
  g_audio.push_back({std::string(static_cast<const char*>(data), data ? length : 0), synthStatus, errorCode});
}

}  // extern "C"
