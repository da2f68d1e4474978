#include "app/look.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QStyleOptionComplex>
#include <QProxyStyle>
#include <QStyleFactory>

namespace vemora::app {
namespace {

// Fusion, tightened for the window's small fixed controls: drop-down lists
// open below the box rather than over it and keep a narrow arrow, so short
// items such as "GB2312" show whole in a 62-pixel box; a group box's frame
// line runs through its title.
class LightStyle : public QProxyStyle {
 public:
  LightStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                       const QWidget* widget) const override {
    if (control == CC_ComboBox) {
      const QRect box = option->rect;
      if (sub == SC_ComboBoxArrow) return QRect(box.right() - kArrowWidth + 1, box.top(), kArrowWidth, box.height());
      if (sub == SC_ComboBoxEditField) return box.adjusted(3, 1, -kArrowWidth - 1, -1);
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
  }

  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !group || (group->subControls & SC_GroupBoxCheckBox)) {
      QProxyStyle::drawComplexControl(control, option, painter, widget);
      return;
    }
    painter->save();
    const QFontMetrics metrics = option->fontMetrics;
    const int titleHeight = metrics.height();
    const QRect frame = option->rect.adjusted(0, titleHeight / 2, -1, -1);
    const QRect title(8, 0, metrics.horizontalAdvance(group->text) + 4, titleHeight);
    painter->setClipRegion(QRegion(option->rect).subtracted(QRegion(title)));
    painter->setPen(option->palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
    painter->setClipping(false);
    const QPalette::ColorGroup colours = (option->state & State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(option->palette.color(colours, QPalette::WindowText));
    painter->drawText(title, Qt::AlignCenter, group->text);
    painter->restore();
  }

 private:
  static constexpr int kArrowWidth = 15;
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
  // Fusion fills a slider's track with the highlight: a disabled slider
  // would still show its volume in blue among the greyed controls.
  pal.setColor(QPalette::Disabled, QPalette::Highlight, QColor(190, 190, 190));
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
