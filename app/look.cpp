#include "app/look.h"

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vemora::app {
namespace {

// Fusion, with drop-down lists that open below the box rather than over it.
class LightStyle : public QProxyStyle {
 public:
  LightStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }
};

QPalette lightPalette() {
  QPalette pal;
  const QColor window(243, 243, 243);
  const QColor text(0, 0, 0);
  pal.setColor(QPalette::Window, window);
  pal.setColor(QPalette::WindowText, text);
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::AlternateBase, QColor(247, 247, 247));
  pal.setColor(QPalette::Text, text);
  pal.setColor(QPalette::Button, QColor(236, 236, 236));
  pal.setColor(QPalette::ButtonText, text);
  pal.setColor(QPalette::Highlight, QColor(0, 120, 215));
  pal.setColor(QPalette::HighlightedText, Qt::white);
  pal.setColor(QPalette::ToolTipBase, Qt::white);
  pal.setColor(QPalette::ToolTipText, text);
  pal.setColor(QPalette::Light, Qt::white);
  pal.setColor(QPalette::Midlight, QColor(227, 227, 227));
  pal.setColor(QPalette::Mid, QColor(160, 160, 160));
  pal.setColor(QPalette::Dark, QColor(160, 160, 160));
  pal.setColor(QPalette::Shadow, QColor(105, 105, 105));
  const QColor disabledText(150, 150, 150);
  pal.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
  pal.setColor(QPalette::Disabled, QPalette::Text, disabledText);
  pal.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
  pal.setColor(QPalette::Disabled, QPalette::Base, window);
  return pal;
}

}  // namespace

void applyLook(QApplication& application) {
  application.setStyle(new LightStyle);  // the application takes ownership
  application.setPalette(lightPalette());
  QFont font(QStringLiteral("Noto Sans CJK SC"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(12);
  application.setFont(font);
}

}  // namespace vemora::app
