#include "app/cue_sounds.h"

#include <QFile>
#include <QString>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

#include "speech/wav.h"
#include "vemora_speech.h"

namespace vemora::app {
namespace {

// The standard click: 12 ms of a 2 kHz tone that falls to about 1/400 of
// its start, as 16-bit mono PCM at 16000 samples per second.
std::vector<std::byte> clickPcm() {
  constexpr int sampleRate = TTS_SAMPLE_RATE;
  constexpr int samples = sampleRate * 12 / 1000;
  constexpr double frequency = 2000.0;
  constexpr double decayPerSample = 6.0 / samples;
  std::vector<std::byte> pcm;
  pcm.reserve(samples * 2);
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / sampleRate;
    const double value = 0.6 * std::exp(-decayPerSample * i) * std::sin(2.0 * std::numbers::pi * frequency * t);
    const auto bits =
        static_cast<uint16_t>(static_cast<int16_t>(std::lround(value * std::numeric_limits<int16_t>::max())));
    pcm.push_back(static_cast<std::byte>(bits & 0xFFu));
    pcm.push_back(static_cast<std::byte>(bits >> 8));
  }
  return pcm;
}

}  // namespace

QByteArray cueClip(std::string_view clipFile) {
  QFile file(QStringLiteral(":/cues/") + QString::fromUtf8(clipFile.data(), static_cast<qsizetype>(clipFile.size())));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

const QByteArray& standardClickSound() {
  static const QByteArray click = [] {
    const std::vector<std::byte> image = ToWav(clickPcm());
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
  }();
  return click;
}

}  // namespace vemora::app
