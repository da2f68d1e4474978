// A library with thread-local state, opened with dlopen like libgnutls (which
// libcurl brings into the audio module): its thread-local block is made on
// first use, by __tls_get_addr, with malloc.
namespace {
thread_local void* g_held = nullptr;
}

extern "C" __attribute__((visibility("default"))) void* ThreadStateBlock() { return &g_held; }
extern "C" __attribute__((visibility("default"))) void ThreadStateHold(void* block) { g_held = block; }
