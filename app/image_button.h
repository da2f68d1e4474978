#pragma once
// A caption-only image button in one of two looks, with the voice cues the
// main window's buttons carry. GUI thread only.

#include <QAbstractButton>
#include <QByteArray>

namespace vemora::app {

class CueSink;

enum class ButtonLook {
  flat,  // no border, the system's button colours
  xp,    // drawn border; white under the pointer, light grey with the focus
};

class ImageButton : public QAbstractButton {
  Q_OBJECT

 public:
  ImageButton(ButtonLook look, const QString& caption, QWidget* parent = nullptr);

  ButtonLook look() const { return look_; }

  // Played when the pointer moves onto the button, unless StandardSound.
  void setOverSound(QByteArray wavImage) { overSound_ = std::move(wavImage); }
  const QByteArray& overSound() const { return overSound_; }
  // Played when the button is clicked, unless StandardSound.
  void setClickSound(QByteArray wavImage) { clickSound_ = std::move(wavImage); }
  const QByteArray& clickSound() const { return clickSound_; }
  // When true, both events play the standard click instead.
  void setStandardSound(bool standard) { standardSound_ = standard; }
  bool standardSound() const { return standardSound_; }

  // Where the sounds go; none plays while it is null. Not owned.
  void setCueSink(CueSink* sink) { cueSink_ = sink; }

  // The colours of the XP look.
  static QColor hoverBackground();
  static QColor focusBackground();

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void playCue(const QByteArray& ownSound);
  QColor backgroundColour() const;

  ButtonLook look_;
  QByteArray overSound_;
  QByteArray clickSound_;
  bool standardSound_ = false;
  bool pointerOver_ = false;
  CueSink* cueSink_ = nullptr;
};

}  // namespace vemora::app
