#pragma once
// The two ways a text is spoken, sentence by sentence, each sentence's audio
// passed on as soon as it is made and then dropped, so memory stays flat
// however long the text. Both stop with SayError when SIGINT or SIGTERM
// arrives (see stop_request.h). Main thread.

#include <string>
#include <vector>

#include "app/say/run_report.h"
#include "app/say/sentence_renderer.h"
#include "app/say/sound_file_output.h"
#include "playback/audio_player.h"

namespace vemora::say {

// Renders each sentence and appends the audio of those that worked to
// `output`; the run goes on past failed sentences, which `report` names.
void SpeakToFile(SentenceRenderer& renderer, SoundFileOutput& output, const std::vector<std::string>& sentences,
                 RunReport& report);

// Renders on a thread of its own while the previous sentence plays through
// `player`, which must have audio output initialised. Failed sentences are
// skipped and named by `report`; throws SayError when audio cannot be played.
void SpeakAloud(SentenceRenderer& renderer, AudioPlayer& player, const std::vector<std::string>& sentences,
                RunReport& report);

}  // namespace vemora::say
