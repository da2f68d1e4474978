#pragma once
// ALSA and SDL print their own messages on standard error (a machine without
// a sound card gets a screen of "ALSA lib ..." lines before ours). These
// handlers take the messages into our own reporting instead: kept quietly,
// or shown with --verbose. Standard error itself is never redirected.
//
// SDL loads the ALSA library itself, so the handlers go onto the very
// libraries it will use, before the audio library starts SDL.

#include <string>

namespace vemora::say {

// Installs the handlers of both libraries (when present); with `verbose` each
// message is written at once as "vemora-say: ALSA: ..." or "vemora-say: SDL:
// ...". Main thread, before the first audio call; once.
void CaptureAudioLibraryMessages(bool verbose);

// The messages kept so far and SDL's last error of this thread, one a line;
// empty when there are none. Main thread.
std::string AudioLibraryDetails();

}  // namespace vemora::say
