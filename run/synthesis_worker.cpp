#include "run/synthesis_worker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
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
#include "speech/subtitles.h"
#include "speech/wav.h"

namespace vemora {
namespace fs = std::filesystem;

namespace {

enum class FilePut { written, notOurs, failed };

// Writes sentence file `number` under a temporary name and renames it, so the
// playback worker never opens half a file. Creates the cache directory when
// it is missing (playback may have removed it), claimed by this process so
// no other copy takes it for abandoned. A stopped run, or one whose folder a
// newer run has taken, writes nothing. The run's first file first clears out
// what an older run left there. On failure `error` says why ("<path>:
// <reason>").
FilePut writeSentenceFile(RunState& state, Run& run, int number, std::span<const std::byte> image, bool& cleared,
                          std::string& error) {
  std::lock_guard lock(state.cacheMutex);
  if (run.stopped() || state.cacheOwner.load() != run.mark) return FilePut::notOurs;
  if (!cleared) {
    platform::removeCacheDirectory(run.cacheDirectory);
    cleared = true;
  }
  std::error_code ec;
  if (!platform::claimCacheDirectory(run.cacheDirectory, ec)) {
    error = run.cacheDirectory.string() + ": " + ec.message();
    return FilePut::failed;
  }
  const fs::path target = run.cacheDirectory / std::to_string(number);
  const fs::path temporary = run.cacheDirectory / ("." + std::to_string(number) + ".part");
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = target.string() + ": " + std::system_category().message(errno);
    return FilePut::failed;
  }
  int failure = platform::writeAll(fd, image) ? 0 : errno;
  if (::close(fd) != 0 && failure == 0) failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure == 0) return FilePut::written;
  ::unlink(temporary.c_str());
  error = target.string() + ": " + std::system_category().message(failure);
  return FilePut::failed;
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

// Where and how the end of a run saves, read once its last sentence is rendered.
struct SaveChoice {
  bool save = false;
  bool automaticName = false;
  SubtitleFormat subtitles = SubtitleFormat::none;  // beside an automatic name
};

SaveChoice readSaveChoice(WindowControls& controls) {
  SaveChoice choice;
  choice.save = !controls.optionChecked(WindowControls::Option::doNotSave);
  if (choice.save) choice.automaticName = controls.optionChecked(WindowControls::Option::automaticName);
  return choice;
}

// The joined audio under an automatic name; the saved file, or why not.
JoinedAudio::Saved saveAutomatically(const SynthesisWork& work, const JoinedAudio& joined, fs::path& target) {
  std::error_code ec;
  platform::makeDirectories(work.audioDirectory, ec);  // a failure shows when the file is written
  target = work.audioDirectory / (work.timeText() + ".wav");
  return joined.saveAs(target, JoinedAudio::Naming::numberedIfTaken);
}

// The saved path names the file; a failure is said and the saved path keeps
// its value, so it never names a file that is not there. Subtitles asked for
// go beside the saved speech, one cue a piece. False when the speech was not
// saved.
bool reportSave(const SynthesisWork& work, const fs::path& target, const JoinedAudio::Saved& saved,
                SubtitleFormat subtitles, std::span<const SpokenCue> cues) {
  if (!saved.ok()) {
    work.controls.setStatusText(std::string(kSaveFailedText) + target.string() + "（" + saved.error + "）");
    return false;
  }
  work.state.savedPath.set(saved.path);
  work.controls.showSavedFile(saved.path);
  if (subtitles == SubtitleFormat::none) return true;
  const fs::path subtitlePath = SubtitlePathBeside(saved.path, subtitles);
  if (const std::string error = WriteSubtitles(subtitlePath, subtitles, cues); !error.empty()) {
    work.controls.setStatusText(std::string(kSaveFailedText) + subtitlePath.string() + "（" + error + "）");
  }
  return true;
}

// After a failed save the speech is not lost: the dialog asks again, with
// the name that failed in the last folder saved to (else the audio folder),
// until a save succeeds or the user cancels. A cancel here keeps the saved
// path, which still names the last file saved; a success shows the run's
// closing status again in place of the failure.
void saveUntilSavedOrCancelled(const SynthesisWork& work, const JoinedAudio& joined, fs::path failed,
                               std::span<const SpokenCue> cues, const std::string& closing) {
  // Audio lost while it was joined (a full disk) cannot be saved anywhere.
  if (!joined.error().empty()) return;
  for (;;) {
    fs::path folder = work.state.savedPath.lastFolder();
    if (folder.empty()) folder = work.audioDirectory;
    const fs::path target = work.chooseSavePath(folder / failed.filename());
    if (target.empty()) return;
    const JoinedAudio::Saved saved = joined.saveAs(target, JoinedAudio::Naming::replace);
    if (saved.ok()) work.controls.setStatusText(closing);
    if (reportSave(work, target, saved, work.controls.subtitles(), cues)) return;
    failed = target;
  }
}

}  // namespace

void RunSynthesis(std::stop_token stop, const SynthesisWork& work) {
  Run& run = *work.run;
  RunState& state = work.state;
  const std::string text = work.text ? *work.text : work.controls.inputText();
  if (!HasSomethingToSay(text)) {
    // Emptied between the click and this read. Nothing is written or saved;
    // playback, finding no file, gives the controls back.
    run.allFilesWritten();
    if (!stop.stop_requested()) work.startPlayback();
    work.controls.setStatusText(std::string(kNothingToSayText));
    work.controls.setControlEnabled(WindowControls::Control::findSavedFile, true);
    return;
  }
  // A sentence too long to hold as audio at once is spoken in pieces, each a
  // sentence file of its own.
  const std::vector<std::string> sentences = SplitSpokenPieces(text);
  run.progress.begin(sentences);
  PostProgress(work.controls, state, run);
  // Each piece as heard, for subtitles.
  std::vector<SpokenCue> cues;
  cues.reserve(sentences.size());
  // Unnamed, in the folder above the sentence files so playback's clean-up
  // leaves it alone.
  JoinedAudio joined(run.cacheDirectory.parent_path());

  bool playbackStarted = false;
  bool cancelled = false;  // the program closes
  bool ended = false;      // stopped, and nothing is to be saved
  bool cacheCleared = false;
  // Sentences the library could not make, and sentence files that could not
  // be written (cache folder unwritable, disk full): counted and the first
  // of each named, "<number>句：<reason>".
  std::size_t failed = 0;
  std::string firstFailure;
  std::size_t unwritten = 0;
  std::string firstUnwritten;
  // A stopped run renders on only for its save: it ends once nothing is to
  // be saved, also when "do not save" is checked after the stop.
  auto nothingToSave = [&] {
    return run.renderingEnded() ||
           (run.stopped() && work.controls.optionChecked(WindowControls::Option::doNotSave));
  };
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    if (stop.stop_requested()) {
      cancelled = true;
      break;
    }
    if (nothingToSave()) {
      ended = true;
      break;
    }
    const int number = static_cast<int>(i + 1);
    SessionOptions options = readVoiceSettings(work.controls);
    if (stop.stop_requested()) {  // the read may have waited for a closing window
      cancelled = true;
      break;
    }
    // Nobody waits for a stopped run's sentences: they go behind the live run's.
    options.lowPriority = run.stopped();
    RenderedSentence rendered = run.renderer.RenderSentence(sentences[i], options);
    if (stop.stop_requested()) {
      cancelled = true;
      break;
    }
    if (run.renderingEnded()) {  // abandoned by the stop
      ended = true;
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
    cues.push_back({sentences[i], rendered.audio.size() / 2});
    run.progress.rendered(rendered.audio.size());
    if (!run.stopped()) PostProgress(work.controls, state, run);
    std::string writeError;
    const FilePut put = writeSentenceFile(state, run, number, image, cacheCleared, writeError);
    // A stopped run's sentences are for its save alone.
    if (put == FilePut::notOurs) continue;
    if (put == FilePut::failed && unwritten++ == 0) firstUnwritten = std::to_string(number) + "句：" + writeError;
    run.fileWritten(number);
    if (!playbackStarted) playbackStarted = work.startPlayback();
  }
  run.allFilesWritten();

  {
    // Files written after playback cleaned up (or with no playback at all)
    // are nobody's to play: remove them now, not at the next run. A newer
    // run's folder is left alone.
    std::lock_guard lock(state.cacheMutex);
    if (state.cacheOwner.load() == run.mark && (!playbackStarted || run.playbackCleanedUp)) {
      platform::removeCacheDirectory(run.cacheDirectory);
    }
  }
  if (cancelled || ended) return;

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

  SaveChoice choice = readSaveChoice(work.controls);
  if (choice.save && choice.automaticName) choice.subtitles = work.controls.subtitles();
  // An automatic name asks nothing: the file is written now, so a newer run
  // still on the window delays only what is shown.
  fs::path automaticTarget;
  std::optional<JoinedAudio::Saved> automatic;
  if (choice.save && choice.automaticName) automatic = saveAutomatically(work, joined, automaticTarget);
  // A newer run still has the window: this closing status and the save
  // dialog come after it has finished there. The program closing ends the wait.
  if (!state.windowTurns.waitForTurn(stop, run.order)) return;

  work.controls.setStatusText(closing);
  if (automatic) {
    if (!reportSave(work, automaticTarget, *automatic, choice.subtitles, cues)) {
      saveUntilSavedOrCancelled(work, joined, automaticTarget, cues, closing);
    }
  } else if (choice.save) {
    const fs::path target = work.chooseSavePath({});
    if (target.empty()) {
      // Cancelled: no file to find.
      state.savedPath.set({});
    } else if (!reportSave(work, target, joined.saveAs(target, JoinedAudio::Naming::replace),
                           // The dialog's subtitle choice, read once it has closed.
                           work.controls.subtitles(), cues)) {
      saveUntilSavedOrCancelled(work, joined, target, cues, closing);
    }
  }
  work.controls.setControlEnabled(WindowControls::Control::findSavedFile, true);
}

}  // namespace vemora
