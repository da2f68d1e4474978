#pragma once
// The main window "文本转语音": the input text, the voice settings, the
// transport buttons, three on/off options and the status bar. Every control
// carries its form name as its Qt object name.
//
// Threads: the window and its widgets belong to the GUI thread. The
// WindowControls operations may be called from any thread (see
// gui_dispatcher.h); everything else is GUI thread only.

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

#include "app/gui_dispatcher.h"
#include "run/window_controls.h"

class QAction;
class QActionGroup;
class QCheckBox;
class QComboBox;
class QMenu;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;

namespace vemora::app {

class CueSink;
class DropDownList;
class FollowAlong;
class ImageButton;
class SpinButtons;
class TextFileOpener;
class TwoPartStatusBar;

class MainWindow : public QWidget, public WindowControls {
  Q_OBJECT

 public:
  // The outer size is 500 × 430. The window manager draws the frame outside
  // our widget, so the widget gets the client area that a 500 × 430 window
  // with a standard fixed border (3 pixels each side) and title bar
  // (19 pixels) leaves: 494 × 405. The controls' places fit it exactly: the
  // group box ends at x = 494, the status bar fills y = 385 to 405.
  static constexpr int kOuterWidth = 500;
  static constexpr int kOuterHeight = 430;
  static constexpr int kClientWidth = 494;
  static constexpr int kClientHeight = 405;

  // `cues` receives the image buttons' sounds; null plays none. Not owned.
  explicit MainWindow(CueSink* cues = nullptr, QWidget* parent = nullptr);
  ~MainWindow() override;

  // Option handlers, also run by their clicks.
  void applySaveSetting();      // click of "选择框3"
  void toggleSaving();          // click of "超级按钮5"
  void toggleAutomaticName();   // click of "超级按钮7"
  void toggleVoiceCues();       // click of "超级按钮6"
  void applyVoiceCueSetting();  // click of "选择框2"; once after the window is shown

  // Beyond the form: runs of a part of the text, from the text box's context
  // menu. "从光标处朗读" (Ctrl+Shift+Return): from the sentence that holds the
  // cursor to the end; "朗读选中文字": the selection alone. Each asks for its
  // run with readPartRequested, and the follow-along mark then counts its
  // sentences from where the part begins in the box.
  void readFromCursor();
  void readSelection();
  // The text box's context menu: its standard entries, the two above and the
  // subtitle setting. The caller owns it.
  QMenu* makeTextMenu(const QPoint& position);
  // Opens a text file into "编辑框1" as Ctrl+O does (a file named on the
  // command line); false, with the reason shown, when it is refused.
  bool openTextFile(const std::filesystem::path& path);
  // The subtitles saved beside a speech: the save dialog's choice, and the
  // setting for automatic names (the context menu's "保存字幕"). GUI thread.
  void setSubtitles(SubtitleFormat format);

  // From now on workers' calls return at once. Also begun by a close request
  // and when the application is about to quit.
  void beginShutdown() override;

  // WindowControls
  std::string inputText() override;
  int voiceIndex() override;
  std::string textEncoding() override;
  std::string speedText() override;
  std::string pitchText() override;
  int volume() override;
  VoiceSettings voiceSettings() override;
  bool optionChecked(Option option) override;
  SubtitleFormat subtitles() override;
  void setStatusText(const std::string& text) override;
  void showSavedFile(const std::filesystem::path& path) override;  // in "状态条1"
  void setControlEnabled(Control control, bool enabled) override;
  void showHeardSentence(int sentence) override;  // marked in "编辑框1"
  void showProgress(const std::optional<ProgressFigures>& figures) override;  // in "状态条1"
  std::filesystem::path runSaveDialog(const std::filesystem::path& initialFolder,
                                      const std::filesystem::path& suggested = {}) override;
  void showMessage(const std::string& caption, const std::string& text) override;
  void runOnGuiThread(std::function<void()> task) override;
  void postToGuiThread(std::function<void()> task) override;

  ImageButton* imageButton(int number) const;  // "超级按钮<number>", 1 to 7

 signals:
  void playSaveClicked();       // "超级按钮1"
  void pauseClicked();          // "超级按钮2"
  void stopClicked();           // "超级按钮3"
  void findSavedFileClicked();  // "超级按钮4"
  // The user asked to close; emitted before the window closes. Closing is
  // never refused.
  void closeRequested();
  // A run of `text` (UTF-8), a part of "编辑框1", is asked for.
  void readPartRequested(const std::string& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildTopLevelControls();
  void buildVoiceSettings();
  void buildTextActions();
  void readPart(int begin, int end);
  void openSaveDialog(const std::filesystem::path& initialFolder, const std::filesystem::path& suggested,
                      std::function<void(std::filesystem::path)> finish);
  void openMessageBox(const QString& caption, const QString& text, std::function<void(bool)> finish);

  GuiDispatcher dispatcher_;
  bool centred_ = false;

  QPlainTextEdit* text_ = nullptr;            // "编辑框1"
  FollowAlong* followAlong_ = nullptr;        // marks the sentence heard in it
  TextFileOpener* fileOpener_ = nullptr;      // drops and Ctrl+O
  std::array<ImageButton*, 7> buttons_{};     // "超级按钮1" to "超级按钮7"
  QCheckBox* cueOption_ = nullptr;            // "选择框2"
  QCheckBox* doNotSaveOption_ = nullptr;      // "选择框3"
  QCheckBox* automaticNameOption_ = nullptr;  // "选择框1"
  QGroupBox* voiceSettings_ = nullptr;        // "分组框1"
  DropDownList* voices_ = nullptr;            // "组合框1"
  DropDownList* encodings_ = nullptr;         // "组合框2"
  QLineEdit* speed_ = nullptr;                // "编辑框_语速"
  QLineEdit* pitch_ = nullptr;                // "编辑框_语调"
  QSlider* volume_ = nullptr;                 // "滑块条1"
  TwoPartStatusBar* statusBar_ = nullptr;     // "状态条1"
  QFileDialog* saveDialog_ = nullptr;         // "通用对话框1", made on first use
  QString lastSavePath_;
  QComboBox* saveSubtitles_ = nullptr;  // the dialog's subtitle choice
  SubtitleFormat subtitles_ = SubtitleFormat::none;
  QAction* readFromCursor_ = nullptr;
  QAction* readSelection_ = nullptr;
  QActionGroup* subtitleChoices_ = nullptr;  // 不保存字幕, SRT, LRC
};

}  // namespace vemora::app
