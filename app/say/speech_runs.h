#pragma once
// The two ways a text is spoken. Sentences render side by side, one thread
// per renderer (see sentence_pipeline.h), and each sentence's audio is
// written or played in order as soon as it and those before it are made,
// then dropped, so memory stays bounded however long the text. Both stop
// with SayError when SIGINT or SIGTERM arrives (see stop_request.h). Main
// thread.

#include <functional>
#include <string>
#include <vector>

#include "app/say/run_report.h"
#include "app/say/sentence_renderer.h"
#include "speech/sound_file_output.h"
#include "playback/audio_player.h"

namespace vemora::say {

// Renders the sentences side by side and passes each, in order, to `use`
// with its number from 0. A stop ends the run at the next look (SayError);
// the renderers are aborted by the stop watcher, so the workers end soon.
void RenderInOrder(SentenceRenderers& renderers, const std::vector<std::string>& sentences,
                   const std::function<void(std::size_t, const RenderedSentence&)>& use);

// Renders each sentence and appends the audio of those that worked to
// `output`; the run goes on past failed sentences, which `report` names.
void SpeakToFile(SentenceRenderers& renderers, SoundFileOutput& output, const std::vector<std::string>& sentences,
                 RunReport& report);

// Plays each sentence through `player`, which must have audio output
// initialised, while later ones render; the first plays as soon as it is
// made. Failed sentences are skipped and named by `report`; throws SayError
// when audio cannot be played.
void SpeakAloud(SentenceRenderers& renderers, AudioPlayer& player, const std::vector<std::string>& sentences,
                RunReport& report);

}  // namespace vemora::say
