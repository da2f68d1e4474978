/* Public interface of libvemora-audio.so, the audio output library.
 *
 * Streams are decoded to 16-bit PCM at their own rate and channel count;
 * every position and length is a byte offset in that decoded format.
 * Every function may be called from any thread, concurrently, and never
 * from inside another call of this library. A stream handle is never reused
 * for a later stream, so a freed handle simply names nothing. */
#ifndef VEMORA_AUDIO_H
#define VEMORA_AUDIO_H

#include <stdint.h>

#if defined(__GNUC__)
#define AUDIO_API __attribute__((visibility("default")))
#else
#define AUDIO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t AudioStream; /* 0 names no stream */

/* The failure value of the 64-bit position and length queries. */
#define AUDIO_BAD_POSITION ((uint64_t)-1)

/* Position and length mode: bytes of the decoded 16-bit stream. */
#define AUDIO_POS_BYTE 0u

/* Answers of Audio_ChannelIsActive. */
#define AUDIO_ACTIVE_STOPPED 0u
#define AUDIO_ACTIVE_PLAYING 1u
#define AUDIO_ACTIVE_STALLED 2u
#define AUDIO_ACTIVE_PAUSED 3u

/* Called with pieces of a URL stream's body as they arrive (may be NULL). */
typedef void AudioDownloadProc(const void* buffer, uint32_t length, void* user);

/* Opens the output device. device -1 is the default device; freq is the
 * mixing rate in Hz; flags and window are reserved (pass 0); clsid must be
 * NULL. Returns non-zero on success; a second call while initialised fails
 * and changes nothing. */
AUDIO_API int Audio_Init(int device, uint32_t freq, uint32_t flags, void* window, const void* clsid);

/* Closes the device and releases every stream. Returns non-zero when the
 * library was initialised. */
AUDIO_API int Audio_Free(void);

/* Opens a stream from a file (mem = 0, file is a UTF-8 path) or from a memory
 * image (mem != 0, file points at length bytes, which are copied). offset
 * skips that many bytes of the file or image; length 0 means to its end.
 * Returns 0 when the data is not audio the library can decode. The whole
 * stream is decoded during the call, which therefore blocks for a moment. For
 * a file, length counts from offset; a memory image must give its length
 * (0 opens nothing). A stream with no frames is not opened. Streams are held
 * whole at the mixing rate: one that would take more than 2^28 samples
 * (512 MiB) there, or as decoded, is refused (0), whatever the size of its
 * file. A file is read only as far as decoding needs. The same bound holds
 * for Audio_StreamCreateURL. */
AUDIO_API AudioStream Audio_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length,
                                             uint32_t flags);

/* Fetches an http or https URL and opens its body as a stream. The connect
 * time (5 s), the total time (30 s) and the body size (32 MiB) are bounded;
 * Audio_SetConfig changes the two times.
 * Returns 0 for other schemes, refused connections, HTTP errors and bodies
 * that are not audio. offset skips that many bytes of the body. proc, when
 * given, is called on the calling thread with every piece of the body as it
 * arrives, skipped bytes included; the call returns after the whole body. */
AUDIO_API AudioStream Audio_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags, AudioDownloadProc* proc,
                                            void* user);

/* Starts or resumes a stream. With restart != 0 it plays from its beginning;
 * a Audio_ChannelSetPosition that follows before the next mix takes the place
 * of that restart, so play-then-set-position resumes without replay. A paused
 * stream that is restarted stays silent for a short grace (about 50 ms) so
 * that such a position, arriving a little later, still wins. restart 0
 * resumes where the stream is. Returns 0 for a handle that names no stream. */
AUDIO_API int Audio_ChannelPlay(AudioStream stream, int restart);
/* Pauses a playing stream, keeping its position; returns 0 when it was not
 * playing. */
AUDIO_API int Audio_ChannelPause(AudioStream stream);
/* Stops a stream; it stays open and counts as stopped. */
AUDIO_API int Audio_ChannelStop(AudioStream stream);

/* AUDIO_ACTIVE_PLAYING or AUDIO_ACTIVE_PAUSED; AUDIO_ACTIVE_STOPPED for a
 * stream not started, stopped or played to its end, and for a handle that
 * names no stream. */
AUDIO_API uint32_t Audio_ChannelIsActive(AudioStream stream);
/* Position and length answer AUDIO_BAD_POSITION for a handle that names no
 * stream or a mode other than AUDIO_POS_BYTE. Audio_ChannelSetPosition aligns
 * the position down to a whole frame and refuses (returns 0) one past the
 * end; the end itself is allowed. */
AUDIO_API uint64_t Audio_ChannelGetPosition(AudioStream stream, uint32_t mode);
AUDIO_API int Audio_ChannelSetPosition(AudioStream stream, uint64_t position, uint32_t mode);
AUDIO_API uint64_t Audio_ChannelGetLength(AudioStream stream, uint32_t mode);
/* Bytes2Seconds returns a negative value for a handle that names no stream;
 * Seconds2Bytes (whole frames, rounded down) returns AUDIO_BAD_POSITION for
 * such a handle and for negative or non-finite seconds. */
AUDIO_API double Audio_ChannelBytes2Seconds(AudioStream stream, uint64_t position);
AUDIO_API uint64_t Audio_ChannelSeconds2Bytes(AudioStream stream, double seconds);

/* Silences and releases a stream at once. */
AUDIO_API int Audio_StreamFree(AudioStream stream);

/* Master output volume, 0.0 to 1.0, 1.0 after every Audio_Init.
 * Audio_SetVolume refuses values outside that range and calls before
 * Audio_Init (returns 0). Audio_GetVolume answers -1 before Audio_Init. */
AUDIO_API int Audio_SetVolume(float volume);
AUDIO_API float Audio_GetVolume(void);

/* Settings of Audio_SetConfig, in milliseconds. */
#define AUDIO_CONFIG_NET_CONNECT_TIMEOUT 1u /* making the connection of a URL stream; default 5000 */
#define AUDIO_CONFIG_NET_TIMEOUT 2u         /* the whole fetch of a URL stream; default 30000 */

/* Changes a setting for the calls that start after it; value 0 restores its
 * default. Returns 0 for an unknown option. Any thread, also before
 * Audio_Init. */
AUDIO_API int Audio_SetConfig(uint32_t option, uint32_t value);

#ifdef __cplusplus
}
#endif

#endif
