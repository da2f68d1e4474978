// A speech library that opens sessions but refuses every text, standing in
// for libvemora-speech.so where a test needs a run that makes no audio.
#include "vemora_speech.h"

extern "C" {

int TtsLogin(const char*, const char*, const char*) { return TTS_OK; }
const char* TtsSessionBegin(const char*, int* errorCode) {
  if (errorCode) *errorCode = TTS_OK;
  return "refusing-session";
}
int TtsTextPut(const char*, const void*, unsigned int, const char*) { return TTS_ERROR_ENGINE; }
const void* TtsAudioGet(const char*, unsigned int* length, int* synthStatus, int* errorCode) {
  *length = 0;
  *synthStatus = TTS_AUDIO_DONE;
  *errorCode = TTS_ERROR_ENGINE;
  return nullptr;
}
int TtsSessionEnd(const char*, const char*) { return TTS_OK; }
int TtsLogout(void) { return TTS_OK; }

}  // extern "C"
