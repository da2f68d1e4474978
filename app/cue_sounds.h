#pragma once
// The sounds the image buttons play. GUI thread (the data is shared, not
// copied, by QByteArray).

#include <QByteArray>
#include <string_view>

namespace vemora::app {

// The voice-prompt clip stored with the program under `clipFile` (see
// cue_captions.h); empty when the program was built without it.
QByteArray cueClip(std::string_view clipFile);

// The standard short click, made once.
const QByteArray& standardClickSound();

}  // namespace vemora::app
