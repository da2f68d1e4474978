#pragma once
// The temporary file of the output being written, for the ways out of the
// program that do not unwind: a module that cannot be bound (the binding's
// fatal handler ends the process) and a second stop signal. Every other way
// out removes it through SoundFileOutput's destructor.

#include <filesystem>

#include "speech/sound_file_output.h"

namespace vemora::say {

// Main thread: the file to remove, replacing any earlier one; Clear once it
// is gone or has become the finished output.
void SetPartialOutput(const std::filesystem::path& path);
void ClearPartialOutput();

// Options of an output whose temporary file is tracked here.
SoundFileOutput::Options TrackedAsPartialOutput();

// Removes the file set, once. Any thread, also a signal handler (it only
// reads a fixed buffer and calls unlink).
void RemovePartialOutput() noexcept;

}  // namespace vemora::say
