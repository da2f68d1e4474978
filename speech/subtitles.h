#pragma once
// Subtitles of a saved speech: one cue per sentence (per piece, where a long
// sentence was cut), timed by the cumulative count of samples before it, so
// the last cue ends at the audio's length. SRT (start and end to the
// millisecond) and LRC for music players (start times in centiseconds, the
// minutes going past 99 for long speeches; a last, empty line at the audio's
// end). Pure functions but WriteSubtitles; any thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vemora {

enum class SubtitleFormat { none, srt, lrc };

// A sentence as spoken: its text and the samples of its audio (16000 a second).
struct SpokenCue {
  std::string text;
  std::uint64_t samples = 0;
};

// "00:01:02,345": hours, minutes, seconds and milliseconds of `samples`.
std::string SrtTime(std::uint64_t samples);
// "[01:02.35]": minutes (two digits at least), seconds and centiseconds.
std::string LrcTime(std::uint64_t samples);

// The file's text. A cue's white space, line breaks too, is one space; a
// cue with no text or no audio is left out, its time still counted.
std::string SubtitleText(SubtitleFormat format, std::span<const SpokenCue> cues);

// ".srt" or ".lrc" (any letter case); nothing for anything else.
std::optional<SubtitleFormat> SubtitleFormatOf(const std::filesystem::path& path);
std::string_view SubtitleExtension(SubtitleFormat format);  // ".srt", ".lrc"; "" for none
// The subtitles beside a saved speech: its path with the extension replaced.
std::filesystem::path SubtitlePathBeside(const std::filesystem::path& audio, SubtitleFormat format);

// Writes the subtitles under a temporary name and renames them over `path`
// once complete. Empty on success, else why not ("<folder>: <reason>").
std::string WriteSubtitles(const std::filesystem::path& path, SubtitleFormat format,
                           std::span<const SpokenCue> cues);

}  // namespace vemora
