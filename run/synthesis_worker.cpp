#include "run/synthesis_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/app_directories.h"
#include "platform/file_io.h"
#include "run/playback_worker.h"
#include "speech/joined_audio.h"
#include "speech/speakable.h"
#include "speech/spoken_pieces.h"
#include "speech/speech_engine.h"
#include "speech/wav.h"

namespace vemora {
namespace fs = std::filesystem;

namespace {

// Writes sentence file `number` under a temporary name and renames it, so the
// playback worker never opens half a file. Creates the cache directory when
// it is missing (playback may have removed it), claimed by this process so
// no other copy takes it for abandoned. Returns why the file could not be
// written ("<path>: <reason>"), empty when it was.
std::string writeSentenceFile(Run& run, int number, std::span<const std::byte> image) {
  std::lock_guard lock(run.cacheMutex);
  std::error_code ec;
  if (!platform::claimCacheDirectory(run.cacheDirectory, ec)) return run.cacheDirectory.string() + ": " + ec.message();
  const fs::path target = run.cacheDirectory / std::to_string(number);
  const fs::path temporary = run.cacheDirectory / ("." + std::to_string(number) + ".part");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return target.string() + ": " + std::system_category().message(errno);
  int error = platform::writeAll(fd, image) ? 0 : errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error == 0) return {};
  ::unlink(temporary.c_str());
  return target.string() + ": " + std::system_category().message(error);
}

SessionOptions readVoiceSettings(WindowControls& controls) {
  WindowControls::VoiceSettings settings = controls.voiceSettings();
  SessionOptions options;
  options.volume = std::to_string(settings.volume);
  options.voiceIndex = settings.voiceIndex;
  options.speed = std::move(settings.speedText);
  options.pitch = std::move(settings.pitchText);
  options.textEncoding = std::move(settings.textEncoding);
  return options;
}

void save(const SynthesisWork& work, const JoinedAudio& joined) {
  WindowControls& controls = work.controls;
  if (controls.optionChecked(WindowControls::Option::doNotSave)) return;

  fs::path target;
  JoinedAudio::Naming naming = JoinedAudio::Naming::replace;
  if (controls.optionChecked(WindowControls::Option::automaticName)) {
    std::error_code ec;
    platform::makeDirectories(work.audioDirectory, ec);  // a failure shows when the file is written
    target = work.audioDirectory / (work.timeText() + ".wav");
    naming = JoinedAudio::Naming::numberedIfTaken;
  } else {
    target = work.chooseSavePath();
    if (target.empty()) {
      work.state.savedPath.set({});
      return;
    }
  }
  const JoinedAudio::Saved saved = joined.saveAs(target, naming);
  if (saved.ok()) {
    work.state.savedPath.set(saved.path);
  } else {
    // The saved path keeps its value: it never names a file that is not there.
    controls.setStatusText(std::string(kSaveFailedText) + target.string() + "（" + saved.error + "）");
  }
}

}  // namespace

void RunSynthesis(std::stop_token stop, const SynthesisWork& work) {
  Run& run = *work.run;
  const std::string text = work.controls.inputText();
  if (!HasSomethingToSay(text)) {
    // Emptied while this run waited for an earlier one. Nothing is written
    // or saved; playback, finding no file, gives the controls back.
    run.allFilesWritten();
    if (!stop.stop_requested()) work.startPlayback();
    work.controls.setStatusText(std::string(kNothingToSayText));
    work.controls.setControlEnabled(WindowControls::Control::findSavedFile, true);
    return;
  }
  // A sentence too long to hold as audio at once is spoken in pieces, each a
  // sentence file of its own.
  const std::vector<std::string> sentences = SplitSpokenPieces(text);
  // Unnamed, in the folder above the sentence files so playback's clean-up
  // leaves it alone.
  JoinedAudio joined(run.cacheDirectory.parent_path());

  bool playbackStarted = false;
  bool cancelled = false;
  // Sentences the library could not make, and sentence files that could not
  // be written (cache folder unwritable, disk full): counted and the first
  // of each named, "<number>句：<reason>".
  std::size_t failed = 0;
  std::string firstFailure;
  std::size_t unwritten = 0;
  std::string firstUnwritten;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    if (stop.stop_requested()) {
      cancelled = true;
      break;
    }
    const int number = static_cast<int>(i + 1);
    const SessionOptions options = readVoiceSettings(work.controls);
    if (stop.stop_requested()) {  // the read may have waited for a closing window
      cancelled = true;
      break;
    }
    RenderedSentence rendered = work.engine.RenderSentence(sentences[i], options);
    if (stop.stop_requested()) {
      cancelled = true;
      break;
    }
    if (!rendered.ok() && failed++ == 0) firstFailure = std::to_string(number) + "句：" + rendered.reason;
    // A failed sentence keeps whatever audio came before the failure (usually
    // none) and still gets its file.
    std::vector<std::byte> image;
    try {
      image = ToWav(rendered.audio);
    } catch (const std::length_error&) {
      rendered.audio.clear();
      image = ToWav(rendered.audio);
    }
    joined.append(rendered.audio);
    const std::string writeError = writeSentenceFile(run, number, image);
    if (!writeError.empty() && unwritten++ == 0) firstUnwritten = std::to_string(number) + "句：" + writeError;
    run.fileWritten(number);
    if (!playbackStarted) playbackStarted = work.startPlayback();
  }
  run.allFilesWritten();

  {
    // Files written after playback cleaned up (or with no playback at all)
    // are nobody's to play: remove them now, not at the next run.
    std::lock_guard lock(run.cacheMutex);
    if (!playbackStarted || run.playbackCleanedUp) platform::removeCacheDirectory(run.cacheDirectory);
  }
  if (cancelled) return;

  // Sentences the library could not make, or that could not be cached, are
  // named, not hidden.
  std::string closing;
  if (failed == 0 && unwritten == 0) {
    closing = std::string(kAllCachedText);
  } else {
    closing = std::string(kSentencesFailedText);
    if (failed != 0) closing += std::to_string(failed) + std::string(kSentencesFailedMiddle) + firstFailure + "）";
    if (failed != 0 && unwritten != 0) closing += "，";
    if (unwritten != 0) {
      closing += std::to_string(unwritten) + std::string(kSentencesUnwrittenMiddle) + firstUnwritten + "）";
    }
  }
  // Without audio output the closing text must not hide that nothing was heard.
  if (run.nothingHeard.load()) closing += "，" + std::string(kNothingHeardText);
  work.controls.setStatusText(closing);
  save(work, joined);
  work.controls.setControlEnabled(WindowControls::Control::findSavedFile, true);
}

}  // namespace vemora
