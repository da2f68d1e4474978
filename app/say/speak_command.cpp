#include "app/say/speak_command.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <set>
#include <system_error>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/say/audio_library_messages.h"
#include "app/say/say_error.h"
#include "app/say/sentence_renderer.h"
#include "app/say/partial_output.h"
#include "app/say/progress_line.h"
#include "app/say/reading_preview.h"
#include "app/say/run_report.h"
#include "app/say/speech_runs.h"
#include "app/say/stop_request.h"
#include "app/say/text_input.h"
#include "speech/sentence_splitter.h"
#include "speech/speakable.h"
#include "speech/spoken_pieces.h"
#include "playback/audio_player.h"
#include "speech/speech_renderer.h"
#include "speech/subtitles.h"

namespace vemora::say {
namespace fs = std::filesystem;
namespace {

// As the window says it: a text with nothing to say starts nothing and
// touches no file, so an existing output keeps its bytes.
constexpr std::string_view kNothingToSay = "nothing to say: the text is empty or only blanks and punctuation";

// Ends the audio library when the run ends, however it ends, so no audio
// thread is inside the module while the process exits.
class AudioShutdown {
 public:
  explicit AudioShutdown(AudioPlayer& player) : player_(player) {}
  ~AudioShutdown() { player_.Free(); }
  AudioShutdown(const AudioShutdown&) = delete;
  AudioShutdown& operator=(const AudioShutdown&) = delete;

 private:
  AudioPlayer& player_;
};

// Only speaking aloud opens the audio output, and closes it again before
// the run ends.
void speakAloud(SentenceRenderers& renderers, const std::vector<std::string>& sentences, RunReport& report,
                bool verbose) {
  CaptureAudioLibraryMessages(verbose);
  AudioPlayer player;
  if (player.Init() == 0) {
    if (!verbose) throw SayError("no audio output available (write to a file with -o instead; --verbose tells why)");
    std::string details = AudioLibraryDetails();
    if (!details.empty() && details.back() == '\n') details.pop_back();
    throw SayError("no audio output available (write to a file with -o instead)" +
                   (details.empty() ? std::string() : ":\n" + details));
  }
  const AudioShutdown audioShutdown(player);
  SpeakAloud(renderers, player, sentences, report);
}

// The library's own default when -j is not given: the cores this process
// may use, at most 8.
std::size_t defaultJobs() {
  constexpr std::size_t kMostByDefault = 8;
  cpu_set_t usable;
  CPU_ZERO(&usable);
  if (::sched_getaffinity(0, sizeof usable, &usable) != 0) return 1;
  return std::clamp<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&usable)), 1, kMostByDefault);
}

std::size_t jobsFor(const SayOptions& options) {
  return options.jobs > 0 ? static_cast<std::size_t>(options.jobs) : defaultJobs();
}

// One input of a batch: where its sentences lie among all of them, and its output.
struct BatchFile {
  std::string input;
  std::filesystem::path target;
  std::size_t first = 0;
  std::size_t count = 0;
};

}  // namespace

void SpeakText(const SayOptions& options) {
  if (!options.outputDirectory.empty()) {
    SpeakFiles(options);
    return;
  }
  const std::string text = ReadText(options);
  if (!HasSomethingToSay(text)) throw SayError(std::string(kNothingToSay));
  // Spoken in the window's pieces: a sentence too long to hold as audio at
  // once is cut at its clauses, so memory stays bounded.
  const std::vector<std::string> sentences = SplitSpokenPieces(text);

  // Before the output exists, so a stop always finds it to clean up.
  InstallStopHandlers();
  std::optional<SoundFileOutput> output;
  if (!options.outputPath.empty()) output.emplace(options.outputPath, TrackedAsPartialOutput());

  // Rendering needs no audio output: a run into a file never opens it, so it
  // works on machines without sound and pays nothing for a device.
  SpeechRenderer speech;
  // A one-sentence text renders in this process: starting a synthesis
  // process would cost more than the sentence.
  LoginForSay(speech, options, stderr, /*oneText=*/sentences.size() == 1);
  // Sentence i renders on synthesis process i mod jobs; a text of fewer
  // sentences needs fewer renderers.
  SentenceRenderers renderers(speech, std::min(jobsFor(options), std::max<std::size_t>(1, sentences.size())), options);
  // Abandons the sentences being synthesised at the first stop signal.
  const StopWatcher stopWatcher([&renderers] { renderers.AbortAll(); });

  ProgressLine progress(sentences, output ? TimeLeft::toFinish : TimeLeft::toHear);
  RunReport report(sentences.size(), progress);
  if (!options.subtitlesPath.empty()) report.KeepCues();
  if (output) {
    SpeakToFile(renderers, *output, sentences, report);
  } else {
    speakAloud(renderers, sentences, report, options.verbose);
  }

  // Subtitles go with a speech that was made, whole or in part.
  auto writeSubtitles = [&] {
    if (options.subtitlesPath.empty()) return;
    const std::filesystem::path path = options.subtitlesPath;
    if (const std::string error = WriteSubtitles(path, *SubtitleFormatOf(path), report.cues()); !error.empty()) {
      throw SayError("cannot write the subtitles \"" + options.subtitlesPath + "\": " + error);
    }
  };
  if (!report.failed().empty()) {
    if (output && report.anyAudio()) {
      output->Commit();
      writeSubtitles();
      throw SayError("the output \"" + options.outputPath + "\" lacks " + report.FailedSummary() +
                     ": the speech library failed on them");
    }
    if (output) throw SayError("no speech was produced: the speech library failed on " + report.FailedSummary());
    throw SayError(report.FailedSummary() + " were not spoken: the speech library failed on them");
  }
  if (!report.anyAudio()) {
    throw SayError("no speech was produced: the speech library gave no audio for the text");
  }
  if (output) output->Commit();
  writeSubtitles();
}

void SpeakFiles(const SayOptions& options) {
  InstallStopHandlers();
  const fs::path folder = options.outputDirectory;
  std::error_code ec;
  if (fs::create_directories(folder, ec); ec || !fs::is_directory(folder)) {
    throw SayError("cannot make the output folder \"" + options.outputDirectory + "\"" +
                   (ec ? ": " + ec.message() : std::string(": not a folder")));
  }
  const std::string extension = "." + options.outputFormat;
  // With --subtitle-format, each output's subtitles beside it; none without.
  auto subtitlesBeside = [&options](const fs::path& output) {
    return options.batchSubtitles == SubtitleFormat::none ? fs::path()
                                                          : SubtitlePathBeside(output, options.batchSubtitles);
  };

  // Every input read and named first: a file that cannot be read or decoded
  // is named now, and the others still run.
  std::vector<BatchFile> files;
  std::vector<std::string> failedNames;
  std::set<std::string> names;  // outputs of this batch, so same-named inputs get distinct ones
  std::vector<std::string> pieces;
  for (const std::string& input : options.textFiles) {
    SayOptions one = options;
    one.textFiles = {input};
    std::string text;
    try {
      text = ReadText(one);
    } catch (const SayError& error) {
      std::fprintf(stderr, "%s: %s\n", kProgramName.data(), error.what());
      failedNames.push_back(input);
      continue;
    }
    if (!HasSomethingToSay(text)) {
      std::fprintf(stderr, "%s: %s: %s\n", kProgramName.data(), input.c_str(), kNothingToSay.data());
      failedNames.push_back(input);
      continue;
    }
    BatchFile file;
    file.input = input;
    const fs::path named = fs::path(input).stem().string() + extension;
    for (int n = 1;; ++n) {
      const std::string name = NumberedName(named, n).string();
      if (names.insert(name).second) {
        file.target = folder / name;
        break;
      }
    }
    // Refused before any work; the final naming refuses a file that appears meanwhile too.
    fs::path taken;
    for (const fs::path& output : {file.target, subtitlesBeside(file.target)}) {
      if (!output.empty() && taken.empty() && fs::symlink_status(output, ec).type() != fs::file_type::not_found) {
        taken = output;
      }
    }
    if (!options.force && !taken.empty()) {
      std::fprintf(stderr, "%s: %s: the output \"%s\" exists (--force replaces it)\n", kProgramName.data(),
                   input.c_str(), taken.c_str());
      failedNames.push_back(input);
      continue;
    }
    std::vector<std::string> own = SplitSpokenPieces(text);
    file.first = pieces.size();
    file.count = own.size();
    std::move(own.begin(), own.end(), std::back_inserter(pieces));
    files.push_back(std::move(file));
  }

  if (!pieces.empty()) {
    SpeechRenderer speech;
    LoginForSay(speech, options, stderr);
    // The sentences of every file render side by side, one file after the other.
    SentenceRenderers renderers(speech, std::min(jobsFor(options), pieces.size()), options);
    const StopWatcher stopWatcher([&renderers] { renderers.AbortAll(); });
    ProgressLine progress(pieces, TimeLeft::toFinish);

    std::size_t current = 0;  // the file whose sentences come now
    std::optional<SoundFileOutput> output;
    std::optional<RunReport> report;
    bool failed = false;  // the current file's output cannot be written
    auto fail = [&](const std::string& message) {
      progress.Note(std::string(kProgramName) + ": " + files[current].input + ": " + message + "\n");
      failedNames.push_back(files[current].input);
      output.reset();
      failed = true;
    };
    RenderInOrder(renderers, pieces, [&](std::size_t index, const RenderedSentence& rendered) {
      while (index >= files[current].first + files[current].count) ++current;
      const BatchFile& file = files[current];
      if (index == file.first) {
        failed = false;
        report.emplace(file.count, progress, file.input);
        if (options.batchSubtitles != SubtitleFormat::none) report->KeepCues();
        try {
          output.emplace(file.target, TrackedAsPartialOutput());
        } catch (const SoundFileError& error) {
          fail(error.what());
        }
      }
      if (output && rendered.ok() && !rendered.audio.empty()) {
        try {
          output->Write(rendered.audio);
        } catch (const SoundFileError& error) {
          fail(error.what());
        }
      }
      report->Add(pieces[index], rendered);
      if (index + 1 != file.first + file.count || failed) return;
      // The file's last sentence: finish it as a single run would.
      if (!report->anyAudio()) {
        fail("no speech was produced" +
             (report->failed().empty() ? std::string(": the speech library gave no audio for the text")
                                       : ": the speech library failed on " + report->FailedSummary()));
        return;
      }
      try {
        output->Commit(options.force ? SoundFileOutput::Naming::replace : SoundFileOutput::Naming::keepExisting);
      } catch (const SoundFileError& error) {
        fail(error.what());
        return;
      }
      output.reset();
      // The subtitles go with the speech that was made, whole or in part.
      if (const fs::path subtitles = subtitlesBeside(file.target); !subtitles.empty()) {
        if (const std::string error = WriteSubtitles(subtitles, options.batchSubtitles, report->cues());
            !error.empty()) {
          fail("cannot write the subtitles \"" + subtitles.string() + "\": " + error);
          return;
        }
      }
      if (!report->failed().empty()) {
        fail("the output \"" + file.target.string() + "\" lacks " + report->FailedSummary() +
             ": the speech library failed on them");
      }
    });
  }

  if (!failedNames.empty()) {
    std::string list;
    for (std::size_t i = 0; i < failedNames.size(); ++i) list += (i == 0 ? "\"" : ", \"") + failedNames[i] + "\"";
    throw SayError(std::to_string(failedNames.size()) + " of " + std::to_string(options.textFiles.size()) +
                   " files failed: " + list);
  }
}

}  // namespace vemora::say
