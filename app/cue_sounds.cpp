#include "app/cue_sounds.h"

#include <QFile>
#include <QString>

#include "app/wav_image.h"

namespace vemora::app {

QByteArray cueClip(std::string_view clipFile) {
  QFile file(QStringLiteral(":/cues/") + QString::fromUtf8(clipFile.data(), static_cast<qsizetype>(clipFile.size())));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

const QByteArray& standardClickSound() {
  static const QByteArray click = [] {
    const std::vector<std::byte> image = makeClickWavImage();
    return QByteArray(reinterpret_cast<const char*>(image.data()), static_cast<qsizetype>(image.size()));
  }();
  return click;
}

}  // namespace vemora::app
