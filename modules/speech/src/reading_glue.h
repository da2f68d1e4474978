// Where the module's synthesis meets the Chinese reading front end
// (reading/): a sentence goes to eSpeak NG as the front end plans it, voice
// by voice. The C functions TtsReadingPreview and TtsDictionaryReport live
// beside it (reading_glue.cpp).
#ifndef VEMORA_SPEECH_READING_GLUE_H
#define VEMORA_SPEECH_READING_GLUE_H

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "espeak_engine.h"
#include "session_params.h"

namespace vemora::speech {

// Reads the user dictionary for a login (see reading/dictionary_store.h).
// Any thread.
void loadUserDictionary(std::string_view loginParams);

// Synthesises one decoded sentence as the session's voice reads it: Mandarin
// through the reading front end (English runs by an English voice of the
// same variant, joined into one audio), Cantonese by words in Jyutping
// (English runs likewise), English as it stands. Throws what EspeakEngine::render
// throws. Any thread.
std::vector<std::int16_t> renderWithReading(EspeakEngine& engine, const SessionParams& params, const std::string& utf8,
                                            const std::atomic<bool>& abort);

// A session's text as its audio: renderWithReading at the session's
// volume, as 16-bit little-endian samples. Throws what renderWithReading
// throws. Any thread.
std::vector<std::int16_t> renderSession(EspeakEngine& engine, const SessionParams& params, const std::string& utf8,
                                        const std::atomic<bool>& abort);

}  // namespace vemora::speech

#endif
