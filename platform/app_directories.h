#pragma once
// Where the program keeps its files: the run directory, the cache directory of
// sentence files and the audio directory of saved speeches. Every path the
// program forms for these comes from here.

#include <filesystem>
#include <system_error>

namespace vemora::platform {

struct AppDirectories {
  std::filesystem::path run;    // the folder of the executable (or the test base)
  std::filesystem::path cache;  // sentence files of this process only
  std::filesystem::path audio;  // automatically named saved speeches
};

// Computes the directories for a program whose run directory is `run`.
//
// When `run` is writable by this user and not by everybody, the cache
// directory is run/缓存/<pid> and the audio directory run/音频. Otherwise (an
// installed program) they go under the user's folders:
// $XDG_CACHE_HOME/vemora/缓存/<pid> (default ~/.cache) and
// $XDG_DATA_HOME/vemora/音频 (default ~/.local/share).
//
// The cache directory is per process, so two running copies never play or
// delete each other's sentence files. Nothing is created here. Any thread.
AppDirectories computeAppDirectories(const std::filesystem::path& run);

// The program's directories, computed once on first use from the run
// directory (or the base set below). Any thread.
const AppDirectories& appDirectories();

// Makes appDirectories() use `run` in place of the executable's folder. For
// tests; it only has an effect before the first appDirectories() call, and
// returns false when that call has already happened. Any thread.
bool setAppDirectoriesBase(const std::filesystem::path& run);

// Creates `dir` and every missing parent, each new level with mode 0700.
// True when `dir` is a directory afterwards. Any thread.
bool makeDirectories(const std::filesystem::path& dir, std::error_code& ec);

// The file in each cache directory that its process holds locked (flock)
// for as long as the folder is in use; a crash lets the lock go.
inline constexpr const char* kCacheLockName = ".vemora.lock";

// Creates the cache directory when it is missing (see makeDirectories) and
// ties it to this process: its lock file is made and locked, so that no
// other process takes it for abandoned. Cheap when the folder is claimed
// already; a folder removed meanwhile is made and claimed again. False, with
// `ec` set, when the folder cannot be made or its lock is held by another
// process. Any thread.
bool claimCacheDirectory(const std::filesystem::path& cache, std::error_code& ec);

// Removes the cache directory with everything in it, then its parent
// "缓存" when that is left empty, and lets its lock go. Other processes'
// folders are never touched. Any thread.
void removeCacheDirectory(const std::filesystem::path& cache);

// Removes the cache directories that processes left behind when they ended
// without cleaning up (a crash, a kill): the folders beside `cache` in
// "缓存" that are named by a process id, hold our lock file and whose lock
// nobody holds. Nothing else is touched: no symlink is followed, a folder
// with anything but files in it stays, and so does all that another user
// owns. Returns how many folders went. Any thread.
int removeAbandonedCacheDirectories(const std::filesystem::path& cache);

}  // namespace vemora::platform
