// The exported C interface: argument checks, and no exception leaves it.
#include "vemora_audio.h"

#include "engine.h"
#include "fetch.h"

#include <exception>
#include <memory>

using vemora::audio::Engine;
using vemora::audio::Stream;

namespace {

// Wraps each exported call so that any exception from `body`, such as `std::bad_alloc` while
// decoding or copying a stream, becomes the call's failure value. Because of this wrapper, the
// function can be `noexcept` and no exception crosses the C boundary.
template <class Result, class Body>
Result guarded(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

}  // namespace

// Any thread.
extern "C" int Audio_Init(int device, uint32_t freq, uint32_t, void*, const void* clsid) {
  // `clsid` is tested before `init`, so a non-null `clsid` fails without touching the device.
  // `flags` and `window` are not used at all.
  return guarded(0, [&] { return clsid == nullptr && Engine::instance().init(device, freq) ? 1 : 0; });
}

// Any thread; never from the audio callback.
extern "C" int Audio_Free(void) {
  return guarded(0, [] { return Engine::instance().shutdown() ? 1 : 0; });
}

// Any thread; blocks while the file is read and decoded.
extern "C" AudioStream Audio_StreamCreateFile(int mem, const void* file, uint64_t offset, uint64_t length, uint32_t) {
  return guarded(AudioStream{0}, [&]() -> AudioStream {
    if (file == nullptr) return 0;
    auto& engine = Engine::instance();
    if (mem == 0) return engine.openFile(static_cast<const char*>(file), offset, length);
    // For a memory image, the offset is applied here by cutting the caller's bytes. For example,
    // length 100 with offset 100 leaves nothing and returns 0. A file's offset and length go on to
    // the engine uncut.
    if (length == 0 || offset >= length) return 0;
    const auto* image = static_cast<const std::byte*>(file);
    // `openImage` reads the span only during the call, so the caller's buffer need not outlive it.
    return engine.openImage(std::span<const std::byte>(image + offset, static_cast<size_t>(length - offset)));
  });
}

// Any thread; blocks while the body downloads (bounded in time and size).
extern "C" AudioStream Audio_StreamCreateURL(const char* url, uint32_t offset, uint32_t, AudioDownloadProc* proc,
                                             void* user) {
  return guarded(AudioStream{0}, [&]() -> AudioStream {
    // Checking the rate refuses a closed engine before any network traffic. `openImage` checks
    // again after the download, because `Audio_Free` may run meanwhile.
    if (url == nullptr || !vemora::audio::isHttpUrl(url) || Engine::instance().rate() == 0) return 0;
    vemora::audio::BodyPieceSink onPiece;
    if (proc != nullptr)
      onPiece = [proc, user](std::span<const std::byte> piece) {
        // Each piece reaches `proc` on this thread, with the caller's `user` pointer, while
        // `fetchBody` is still downloading.
        proc(piece.data(), static_cast<uint32_t>(piece.size()), user);
      };
    const auto body = vemora::audio::fetchBody(url, vemora::audio::FetchLimits{}, onPiece);
    // An offset equal to the body size would leave no bytes, so it opens nothing.
    if (!body || offset >= body->size()) return 0;
    return Engine::instance().openImage(std::span<const std::byte>(*body).subspan(offset));
  });
}

// Any thread, for every function below.
extern "C" int Audio_ChannelPlay(AudioStream stream, int restart) {
  return guarded(0, [&] {
    // The time is read before `withStream` takes the table lock and is handed to `play`, which
    // uses it for the restart grace.
    const auto now = Stream::Clock::now();
    return Engine::instance()
                   .withStream(stream,
                               [&](Stream& s) {
                                 s.play(restart != 0, now);
                                 return true;
                               })
                   .has_value()
               ? 1
               : 0;
  });
}

extern "C" int Audio_ChannelPause(AudioStream stream) {
  return guarded(0, [&] {
    return Engine::instance()
                   .withStream(stream,
                               [](Stream& s) {
                                 s.pause();
                                 // Success is judged by the state `pause()` leaves behind, not by
                                 // anything `pause()` returns.
                                 return s.state() == vemora::audio::PlayState::Paused;
                               })
                   .value_or(false)
               ? 1
               : 0;
  });
}

extern "C" int Audio_ChannelStop(AudioStream stream) {
  return guarded(0, [&] {
    return Engine::instance()
                   .withStream(stream,
                               [](Stream& s) {
                                 s.stop();
                                 return true;
                               })
                   .has_value()
               ? 1
               : 0;
  });
}

extern "C" uint32_t Audio_ChannelIsActive(AudioStream stream) {
  return guarded(AUDIO_ACTIVE_STOPPED, [&] {
    return Engine::instance()
        .withStream(stream,
                    [](Stream& s) {
                      // `Stopped` breaks to the shared return below. No case maps to
                      // `AUDIO_ACTIVE_STALLED`, so that value is never answered.
                      switch (s.state()) {
                        case vemora::audio::PlayState::Playing:
                          return AUDIO_ACTIVE_PLAYING;
                        case vemora::audio::PlayState::Paused:
                          return AUDIO_ACTIVE_PAUSED;
                        case vemora::audio::PlayState::Stopped:
                          break;
                      }
                      return AUDIO_ACTIVE_STOPPED;
                    })
        .value_or(AUDIO_ACTIVE_STOPPED);
  });
}

extern "C" uint64_t Audio_ChannelGetPosition(AudioStream stream, uint32_t mode) {
  return guarded(AUDIO_BAD_POSITION, [&] {
    if (mode != AUDIO_POS_BYTE) return AUDIO_BAD_POSITION;
    // An unknown handle leaves the optional empty, and `value_or` turns that into
    // `AUDIO_BAD_POSITION`.
    return Engine::instance().withStream(stream, [](Stream& s) { return s.position(); }).value_or(AUDIO_BAD_POSITION);
  });
}

extern "C" int Audio_ChannelSetPosition(AudioStream stream, uint64_t position, uint32_t mode) {
  return guarded(0, [&] {
    if (mode != AUDIO_POS_BYTE) return 0;
    // The stream's own `setPosition` decides. An unknown handle gives an empty optional, which
    // counts as false.
    return Engine::instance().withStream(stream, [&](Stream& s) { return s.setPosition(position); }).value_or(false)
               ? 1
               : 0;
  });
}

extern "C" uint64_t Audio_ChannelGetLength(AudioStream stream, uint32_t mode) {
  return guarded(AUDIO_BAD_POSITION, [&] {
    if (mode != AUDIO_POS_BYTE) return AUDIO_BAD_POSITION;
    return Engine::instance().withStream(stream, [](Stream& s) { return s.length(); }).value_or(AUDIO_BAD_POSITION);
  });
}

extern "C" double Audio_ChannelBytes2Seconds(AudioStream stream, uint64_t position) {
  return guarded(-1.0, [&] {
    return Engine::instance().withStream(stream, [&](Stream& s) { return s.bytesToSeconds(position); }).value_or(-1.0);
  });
}

extern "C" uint64_t Audio_ChannelSeconds2Bytes(AudioStream stream, double seconds) {
  return guarded(AUDIO_BAD_POSITION, [&] {
    // `secondsToBytes` itself returns an optional, so `withStream` yields an optional of an
    // optional. The first `value_or` folds an unknown handle into the inner empty case. The second
    // maps either kind of emptiness to `AUDIO_BAD_POSITION`.
    return Engine::instance()
        .withStream(stream, [&](Stream& s) { return s.secondsToBytes(seconds); })
        .value_or(std::nullopt)
        .value_or(AUDIO_BAD_POSITION);
  });
}

extern "C" int Audio_StreamFree(AudioStream stream) {
  // `release` takes the stream out of the table under its lock. The next mix no longer sees it.
  return guarded(0, [&] { return Engine::instance().release(stream) ? 1 : 0; });
}

extern "C" int Audio_SetVolume(float volume) {
  // `setVolume` refuses values outside 0 to 1, NaN included, and any call while the engine is
  // closed.
  return guarded(0, [&] { return Engine::instance().setVolume(volume) ? 1 : 0; });
}

extern "C" float Audio_GetVolume(void) {
  // `volume()` answers -1 itself when the engine is closed. The guard's failure value matches
  // that.
  return guarded(-1.0f, [] { return Engine::instance().volume(); });
}
