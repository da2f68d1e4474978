#pragma once
// The module-file step: library modules the program carries are written into
// a private per-user module folder, and binding loads them from there first.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace vemora::platform {

// The folder binding tries first; empty means "skip that place". Any thread.
void setLibraryLoadDirectory(const std::filesystem::path& folder);
std::filesystem::path libraryLoadDirectory();

// Replaces the parent under which module folders are made (normally
// $XDG_RUNTIME_DIR, else ~/.cache/vemora). Empty restores the default. For
// tests and tools; call before the first module-file step.
void setModuleFolderBase(const std::filesystem::path& base);

// The private module folder of images carrying `mark`, created when missing
// (mode 0700). Empty when no private folder can be had: it does not exist and
// cannot be made, is not owned by this user, is open to others or is a link.
// Any thread.
std::filesystem::path moduleFolder(std::string_view mark);

// Whether `path` may be loaded as code: a regular file (not a link) owned by
// this user or root, writable by nobody else.
bool isTrustedModuleFile(const std::filesystem::path& path);

enum class ModuleInstall {
  written,      // the image was written
  present,      // an entry of that name exists and was left alone
  noFolder,     // no private folder at all, not even a fresh one; the load directory is cleared
  writeFailed,  // the image could not be written
};

// Writes `image` as `fileName` into the module folder when no entry of that
// name exists (written under a temporary name and linked into place, so no
// half-written module ever carries the name), then makes the module folder
// the library load directory. When moduleFolder() has none, a fresh private
// folder of this process (mkdtemp under $TMPDIR, else /tmp) takes its place.
// Any thread.
ModuleInstall installModule(std::string_view fileName, std::span<const std::byte> image, std::string_view mark);

// Told of every module-file step, with the file name and its outcome, after
// the load directory has been set. For tests; null removes it. Any thread.
using ModuleStepObserver = void (*)(std::string_view fileName, ModuleInstall outcome);
void setModuleStepObserver(ModuleStepObserver observer);

}  // namespace vemora::platform
