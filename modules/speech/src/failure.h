// Failures inside the library carry the error code the C interface reports
// for them; speech_api.cpp turns every exception into one such code.
#ifndef VEMORA_SPEECH_FAILURE_H
#define VEMORA_SPEECH_FAILURE_H

#include <stdexcept>
#include <string>

namespace vemora::speech {

struct SpeechFailure : std::runtime_error {
  SpeechFailure(int errorCode, const std::string& what) : std::runtime_error(what), code(errorCode) {}
  int code;  // one of the TTS_ERROR_ codes of vemora_speech.h
};

}  // namespace vemora::speech

#endif
