#pragma once
// For the image button tests: a cue sink that keeps what it is asked to play,
// and the pointer entering and leaving a widget.

#include <QByteArray>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QWidget>

#include <vector>

#include "app/cue_sink.h"

namespace vemora::app {

class RecordingSink : public CueSink {
 public:
  void playCue(const QByteArray& wavImage) override { played.push_back(wavImage); }
  std::vector<QByteArray> played;
};

inline void pointerEnters(QWidget* widget) {
  QEnterEvent enter(QPointF(5, 5), widget->mapTo(widget->window(), QPointF(5, 5)), widget->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(widget, &enter);
}

inline void pointerLeaves(QWidget* widget) {
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(widget, &leave);
}

}  // namespace vemora::app
