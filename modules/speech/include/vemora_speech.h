/* Public interface of libvemora-speech.so, the speech synthesis library.
 *
 * Audio comes out as 16-bit signed little-endian mono PCM at 16000 samples
 * per second. Every function may be called from any thread; the library
 * serialises its use of the engine. Texts are zero-terminated unless a
 * length is passed. */
#ifndef VEMORA_SPEECH_H
#define VEMORA_SPEECH_H

#if defined(__GNUC__)
#define TTS_API __attribute__((visibility("default")))
#else
#define TTS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Synthesis status reported by TtsAudioGet. */
#define TTS_AUDIO_MORE 1 /* more audio follows */
#define TTS_AUDIO_DONE 2 /* the sentence is complete */

/* Error codes (0 is success). */
#define TTS_OK 0
#define TTS_ERROR_NOT_LOGGED_IN 10001
#define TTS_ERROR_INVALID_PARAMS 10002
#define TTS_ERROR_NO_SESSION 10003
#define TTS_ERROR_ENGINE 10004
#define TTS_ERROR_NO_TEXT 10005

/* Starts the engine. params is "appid=..."; user and password are unused.
 * Returns 0 on success. */
TTS_API int TtsLogin(const char* user, const char* password, const char* params);

/* Opens a session from the comma-separated key=value parameter text.
 * Returns the session identifier (owned by the library, valid until
 * TtsSessionEnd), or NULL with *errorCode set when errorCode is not NULL. */
TTS_API const char* TtsSessionBegin(const char* params, int* errorCode);

/* Gives the session its text: length bytes in the session's text_encoding
 * (the text may hold zero bytes, as UTF-16 does). Returns 0 when accepted. */
TTS_API int TtsTextPut(const char* sessionId, const void* text, unsigned int length, const char* params);

/* Hands out the next piece of audio of the session's text. *length receives
 * its byte count (0 when none is ready), *synthStatus TTS_AUDIO_MORE or
 * TTS_AUDIO_DONE, *errorCode 0 or an error. The returned buffer stays valid
 * until the next call for the same session. */
TTS_API const void* TtsAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode);

/* Ends a session; hints is free text. Returns 0 on success. */
TTS_API int TtsSessionEnd(const char* sessionId, const char* hints);

/* Stops the engine and ends every open session. Returns 0 on success. */
TTS_API int TtsLogout(void);

#ifdef __cplusplus
}
#endif

#endif
