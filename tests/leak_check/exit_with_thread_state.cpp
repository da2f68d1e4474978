// The leak check at exit against a library's thread-local block that malloc
// placed 16 bytes into a page. GCC 12's sanitizer runtime takes such a block
// for glibc's old mmap'd kind and reads a "header" in front of it, so the
// leak check scans a range made of heap metadata and dies ("Tracer caught
// signal 11"). libgnutls's destructor reaches its thread-local state for the
// first time on the main thread at exit, and wherever its block lands the
// whole test program fails. The test environment turns that guessing off
// (intercept_tls_get_addr=0); a heap block the library holds in its
// thread-local state must still count as reachable, not leaked.
//
// Exit status: 0 when the leak check passed, 2 when the block could not be
// put where it shows the fault (the program then proves nothing).
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  void* library = dlopen(argv[1], RTLD_NOW);
  if (!library) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 2;
  }
  using BlockFunction = void* (*)();
  using HoldFunction = void (*)(void*);
  const auto block = reinterpret_cast<BlockFunction>(dlsym(library, "ThreadStateBlock"));
  const auto hold = reinterpret_cast<HoldFunction>(dlsym(library, "ThreadStateHold"));
  if (!block || !hold) return 2;

  // The thread-local block is one small allocation; walk that size class until
  // the next chunk begins 16 bytes into a page.
  constexpr std::uintptr_t kPage = 4096;
  std::vector<void*> walked;
  walked.reserve(1 << 16);
  std::uintptr_t last = 0;
  for (int i = 0; i < (1 << 16); ++i) {
    void* chunk = std::malloc(sizeof(void*));
    walked.push_back(chunk);
    const auto at = reinterpret_cast<std::uintptr_t>(chunk);
    const std::uintptr_t stride = last ? at - last : 0;
    last = at;
    if (stride != 0 && (at + stride) % kPage == 16) break;
  }
  const auto placed = reinterpret_cast<std::uintptr_t>(block());
  for (void* chunk : walked) std::free(chunk);
  if (placed % kPage != 16) {
    std::fprintf(stderr, "the thread-local block landed at page offset %zu, not 16\n",
                 static_cast<std::size_t>(placed % kPage));
    return 2;
  }
  hold(std::malloc(100));  // reachable through the thread's state until exit
  return 0;
}
