#include "app/image_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "app/cue_sink.h"
#include "app/cue_sounds.h"

namespace vemora::app {

ImageButton::ImageButton(ButtonLook look, const QString& caption, QWidget* parent)
    : QAbstractButton(parent), look_(look) {
  setText(caption);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_Hover);
  // Connected first, so the sound starts before the click's own handler runs.
  connect(this, &QAbstractButton::clicked, this, [this] { playCue(clickSound_); });
}

QColor ImageButton::hoverBackground() { return QColor(255, 255, 255); }
QColor ImageButton::focusBackground() { return QColor(240, 240, 240); }

QSize ImageButton::sizeHint() const {
  const QSize text = fontMetrics().size(Qt::TextShowMnemonic, this->text());
  return text + QSize(12, 8);
}

void ImageButton::playCue(const QByteArray& ownSound) {
  if (!cueSink_) return;
  if (standardSound_) {
    cueSink_->playCue(standardClickSound());
  } else if (!ownSound.isEmpty()) {
    cueSink_->playCue(ownSound);
  }
}

void ImageButton::enterEvent(QEnterEvent* event) {
  pointerOver_ = true;
  update();
  // Qt tells a disabled widget of the pointer too; a disabled control takes
  // no pointer input, so it stays silent (its colour ignores the pointer).
  if (isEnabled()) playCue(overSound_);
  QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent* event) {
  pointerOver_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

QColor ImageButton::backgroundColour() const {
  const QPalette& pal = palette();
  if (look_ == ButtonLook::flat) return pal.color(QPalette::Button);
  if (!isEnabled()) return pal.color(QPalette::Disabled, QPalette::Button);
  if (isDown()) return pal.color(QPalette::Button).darker(110);
  if (pointerOver_) return hoverBackground();
  if (hasFocus()) return focusBackground();
  return pal.color(QPalette::Button);
}

void ImageButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect box = rect();
  const QPalette& pal = palette();

  if (look_ == ButtonLook::xp) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(isEnabled() ? QColor(112, 112, 112) : QColor(173, 178, 181), 1.0));
    painter.setBrush(backgroundColour());
    painter.drawRoundedRect(frame, 3.0, 3.0);
    painter.setRenderHint(QPainter::Antialiasing, false);
  } else {
    painter.fillRect(box, isDown() ? backgroundColour().darker(110) : backgroundColour());
  }

  QColor textColour;
  if (!isEnabled()) {
    textColour = pal.color(QPalette::Disabled, QPalette::ButtonText);
  } else if (look_ == ButtonLook::xp) {
    textColour = Qt::black;
  } else {
    textColour = pal.color(QPalette::ButtonText);
  }
  painter.setPen(textColour);
  QRect textBox = box;
  if (isDown()) textBox.translate(1, 1);
  painter.drawText(textBox, Qt::AlignCenter | Qt::TextShowMnemonic, text());

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = box.adjusted(3, 3, -3, -3);
    focus.backgroundColor = backgroundColour();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
  }
}

}  // namespace vemora::app
