// Start of the window program: the audio players in their start-up order, the
// look, the main window, the message loop, and the end of audio at exit.

#include <QApplication>

#include "app/cue_player.h"
#include "app/fatal_message.h"
#include "app/look.h"
#include "app/main_window.h"
#include "playback/audio_player.h"
#include "speech/speech_engine.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vemora"));
  vemora::app::applyLook(application);
  // Before the first module call, so a module that cannot be bound is
  // reported in a box.
  vemora::app::installFatalMessageBox();

  int status = 0;
  vemora::AudioPlayer sentencePlayer;
  // The speech engine's own player initialises audio output for the whole
  // process; every other player relies on it.
  vemora::SpeechEngine engine;
  {
    vemora::AudioPlayer promptPlayer;
    vemora::app::AudioCuePlayer cues;
    vemora::app::MainWindow window(&cues);
    window.show();
    window.applyVoiceCueSetting();
    status = QApplication::exec();
  }
  // No audio thread may be running inside the module while the process ends.
  engine.player.Free();
  return status;
}
