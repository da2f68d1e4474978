#include "app/sd/module_speaker.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>

#include "speech/spoken_pieces.h"
#include "speech/wav.h"

namespace vemora::sd {
namespace {

constexpr int kSampleRate = 16000;
// Audio goes to the server in blocks of a quarter second, so a stop is
// looked at between blocks and the server starts playing early.
constexpr std::size_t kServerBlockBytes = kSampleRate / 4 * 2;
// How often the own playback is asked whether it has ended.
constexpr auto kPlaybackPoll = std::chrono::milliseconds(5);

}  // namespace

ModuleSpeaker::~ModuleSpeaker() {
  stop();
  if (worker_.joinable()) worker_.join();
  if (player_) player_->Free();
}

bool ModuleSpeaker::openOwnAudio(std::string& reason) {
  serverAudio_ = false;
  auto player = std::make_unique<AudioPlayer>();
  if (player->Init() == 0) {
    reason = "the audio library cannot open an output device";
    return false;
  }
  player_ = std::move(player);
  return true;
}

bool ModuleSpeaker::speak(std::vector<SsmlItem> items, const SessionOptions& options) {
  if (busy()) return false;
  if (worker_.joinable()) worker_.join();
  renderer_.ClearAbort();
  {
    std::lock_guard lock(mutex_);
    halt_ = Halt::None;
  }
  begun_ = false;
  heldMarks_.clear();
  finished_ = false;
  worker_ = std::jthread([this, items = std::move(items), options]() mutable { run(std::move(items), options); });
  return true;
}

void ModuleSpeaker::halt(Halt how) {
  if (!busy()) return;
  {
    std::lock_guard lock(mutex_);
    if (halt_ == Halt::None) halt_ = how;
    releaseStream();
  }
  halted_.notify_all();
  renderer_.Abort();
}

void ModuleSpeaker::releaseStream() {
  if (stream_ != 0 && player_) player_->StreamFree(stream_);
  stream_ = 0;
}

void ModuleSpeaker::begin() {
  if (begun_) return;
  begun_ = true;
  wire_.send("701 BEGIN\n");
}

void ModuleSpeaker::reportMark(const std::string& name) {
  // parseSsml drops such names already; nothing else may forge a line either.
  if (!isReportableMarkName(name)) return;
  begin();
  wire_.send("700-" + name + "\n700 INDEX MARK\n");
}

bool ModuleSpeaker::deliver(const std::vector<std::byte>& audio) {
  if (serverAudio_) {
    const std::span<const std::byte> all(audio);
    for (std::size_t at = 0; at < all.size(); at += kServerBlockBytes) {
      {
        std::lock_guard lock(mutex_);
        if (halt_ != Halt::None) return false;
      }
      begin();
      wire_.send(audioEvent(all.subspan(at, std::min(kServerBlockBytes, all.size() - at)), kSampleRate));
    }
    return true;
  }
  const std::vector<std::byte> wav = ToWav(audio);
  if (!awaitPlayback()) return false;
  std::lock_guard lock(mutex_);
  if (halt_ != Halt::None) return false;
  stream_ = player_->StreamCreate({}, wav);
  if (stream_ == 0) {
    std::fputs("sd_vemora: the audio library refused a piece of audio\n", stderr);
    return true;
  }
  begin();
  player_->Play(stream_);
  return true;
}

bool ModuleSpeaker::awaitPlayback() {
  {
    std::unique_lock lock(mutex_);
    while (stream_ != 0 && halt_ == Halt::None) {
      if (player_->IsActive(stream_) == 0) {
        releaseStream();
        break;
      }
      halted_.wait_for(lock, kPlaybackPoll);
    }
    if (halt_ != Halt::None) return false;
  }
  for (const std::string& mark : heldMarks_) reportMark(mark);
  heldMarks_.clear();
  return true;
}

void ModuleSpeaker::run(std::vector<SsmlItem> items, SessionOptions options) {
  const auto halted = [this] {
    std::lock_guard lock(mutex_);
    return halt_ != Halt::None;
  };
  bool going = true;
  for (const SsmlItem& item : items) {
    if (!going || halted()) break;
    if (item.kind == SsmlItem::Kind::Mark) {
      // With its own playback a mark is reached when the audio before it has played.
      bool playing = false;
      if (!serverAudio_) {
        std::lock_guard lock(mutex_);
        playing = stream_ != 0;
      }
      if (playing) {
        heldMarks_.push_back(item.value);
      } else {
        reportMark(item.value);
      }
      continue;
    }
    for (const std::string& piece : SplitSpokenPieces(item.value)) {
      const RenderedSentence rendered = renderer_.RenderSentence(piece, options);
      if (halted()) {
        going = false;
        break;
      }
      if (!rendered.ok()) {
        std::fprintf(stderr, "sd_vemora: a piece was not spoken: %s\n", rendered.reason.c_str());
        continue;
      }
      if (rendered.audio.empty()) continue;
      if (!deliver(rendered.audio)) {
        going = false;
        break;
      }
    }
  }
  if (!serverAudio_ && player_) awaitPlayback();
  Halt how = Halt::None;
  {
    std::lock_guard lock(mutex_);
    how = halt_;
    releaseStream();
  }
  begin();
  // Marked finished first: the server may answer the last event with its next
  // message at once, and speak() then joins this thread, after the event.
  finished_ = true;
  wire_.send(how == Halt::Stop ? "703 STOP\n" : how == Halt::Pause ? "704 PAUSE\n" : "702 END\n");
}

}  // namespace vemora::sd
