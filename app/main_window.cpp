#include "app/main_window.h"

#include <QAccessible>
#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QMenu>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <QToolTip>

#include <vector>

#include "app/cue_captions.h"
#include "app/cue_sounds.h"
#include "app/drop_down_list.h"
#include "app/file_dialogs.h"
#include "app/follow_along.h"
#include "app/image_button.h"
#include "app/spin_buttons.h"
#include "app/status_bar.h"
#include "app/text_file_opener.h"
#include "app/transport_shortcuts.h"
#include "speech/sentence_splitter.h"
#include "speech/speakable.h"
#include "speech/sound_file_output.h"
#include "text/text_encodings.h"
#include "speech/voices.h"

namespace vemora::app {
namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string toUtf8(const QString& text) { return text.toUtf8().toStdString(); }

// The entries of the voice list and the encoding list, in the order of the
// program's tables: the index of an entry is the voice index the session uses.
const QStringList& voiceItems() {
  static const QStringList items = [] {
    QStringList list;
    for (const Voice& voice : kVoices) list << fromUtf8(voice.displayText);
    return list;
  }();
  return items;
}

const QStringList& encodingItems() {
  static const QStringList items = [] {
    QStringList list;
    for (const std::string_view name : kTextEncodings) list << fromUtf8(name);
    return list;
  }();
  return items;
}

// The save dialog's filters, in the style of the form's "音频（.wav）", WAV
// first and the default.
struct SaveFilter {
  const char* description;
  SoundFormat format;
};
constexpr SaveFilter kSaveFilters[] = {
    {"音频（.wav）", SoundFormat::wav},
    {"音频（.flac）", SoundFormat::flac},
    {"音频（.ogg）", SoundFormat::ogg},
    {"音频（.mp3）", SoundFormat::mp3},
};

QString filterText(const SaveFilter& filter) {
  const QString extension = fromUtf8(SoundFormatExtension(filter.format));
  return QString::fromUtf8(filter.description) + QStringLiteral("(*") + extension + QStringLiteral(")");
}

// The filter the dialog names, with its pattern or (as it gives the chosen
// one while it hides the patterns) without.
const SaveFilter& filterOf(const QString& text) {
  for (const SaveFilter& filter : kSaveFilters) {
    if (text == filterText(filter) || text == QString::fromUtf8(filter.description)) return filter;
  }
  return kSaveFilters[0];
}

// The subtitle choices, in the save dialog and the context menu alike.
struct SubtitleChoice {
  const char* text;
  SubtitleFormat format;
};
constexpr SubtitleChoice kSubtitleChoices[] = {
    {"不保存字幕", SubtitleFormat::none},
    {"SRT字幕（.srt）", SubtitleFormat::srt},
    {"LRC歌词（.lrc）", SubtitleFormat::lrc},
};

// What a worker reads once shutdown has begun: the window's initial values.
constexpr int kDefaultVoiceIndex = 0;
constexpr const char* kDefaultSpinText = "50";
constexpr int kDefaultVolume = 50;

template <typename W>
W* place(W* widget, const char* name, int x, int y, int width, int height) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(x, y, width, height);
  return widget;
}

// Marks a flat button that only shows an option's caption: the option is its
// check box, and a screen reader meets it there alone.
constexpr const char* kCaptionOfOption = "vemoraCaptionOfOption";

// Screen readers take a plain top-level widget for a filler; the main window
// is a frame, announced by its caption. Its children leave out the captions
// of the options.
class AccessibleMainWindow : public QAccessibleWidget {
 public:
  explicit AccessibleMainWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

  int childCount() const override { return static_cast<int>(shown().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QAccessibleInterface*> children = shown();
    return index >= 0 && index < children.size() ? children[index] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return static_cast<int>(shown().indexOf(const_cast<QAccessibleInterface*>(child)));
  }

 private:
  QList<QAccessibleInterface*> shown() const {
    QList<QAccessibleInterface*> children;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      QAccessibleInterface* node = QAccessibleWidget::child(i);
      if (node && !(node->object() && node->object()->property(kCaptionOfOption).toBool())) children << node;
    }
    return children;
  }
};

QAccessibleInterface* accessibleMainWindow(const QString& className, QObject* object) {
  if (className != QLatin1String(MainWindow::staticMetaObject.className()) || !object->isWidgetType()) return nullptr;
  return new AccessibleMainWindow(static_cast<QWidget*>(object));
}

// The save dialog accepts only names in folders that exist, as a save
// dialog should: Qt's own would hand back a path nothing can be written to.
// A refused name keeps the dialog open and says why. A name typed without an
// extension takes the chosen filter's.
class SaveDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

 protected:
  void accept() override {
    setDefaultSuffix(fromUtf8(SoundFormatExtension(filterOf(selectedNameFilter()).format)).mid(1));
    const QStringList files = selectedFiles();
    if (!files.isEmpty()) {
      const QFileInfo chosen(files.first());
      if (!chosen.isDir() && !chosen.absoluteDir().exists()) {
        auto* box =
            new QMessageBox(QMessageBox::Warning, windowTitle(),
                            QStringLiteral("文件夹不存在：%1").arg(chosen.absolutePath()), QMessageBox::Ok, this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
        return;
      }
    }
    QFileDialog::accept();
  }
};

}  // namespace

MainWindow::MainWindow(CueSink* cues, QWidget* parent) : QWidget(parent), dispatcher_(this) {
  static const bool accessibleAsAFrame = (QAccessible::installFactory(&accessibleMainWindow), true);
  (void)accessibleAsAFrame;
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("文本转语音"));
  // Fixed border: system menu, minimize and close, no maximize.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(kClientWidth, kClientHeight);

  buildTopLevelControls();
  buildVoiceSettings();

  // Beyond the form: the sentence heard is marked, text files open by drop
  // or Ctrl+O, and the keyboard drives the transport buttons.
  followAlong_ = new FollowAlong(text_);
  fileOpener_ = new TextFileOpener(text_, this, [this](const QString& status) { statusBar_->setPartText(0, status); });
  InstallTransportShortcuts(this, {buttons_[0], buttons_[1], buttons_[2], buttons_[3]});
  buildTextActions();

  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    buttons_[i]->setCueSink(cues);
    buttons_[i]->setOverSound(cueClip(kImageButtons[i].clipFile));
  }

  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, &MainWindow::beginShutdown);
  }
}

MainWindow::~MainWindow() { beginShutdown(); }

void MainWindow::buildTopLevelControls() {
  // Created top to bottom, which is also the tab order.
  text_ = place(new QPlainTextEdit(this), "编辑框1", 3, 2, 352, 302);
  text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  text_->setTabChangesFocus(true);
  text_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  {
    // Black on white, and no visible selection while the box lacks the focus
    // (the inactive colours are the ones used then).
    QPalette pal = text_->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      pal.setColor(group, QPalette::Base, Qt::white);
      pal.setColor(group, QPalette::Text, Qt::black);
    }
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    text_->setPalette(pal);
  }

  auto makeButton = [this](int number, ButtonLook look, int x, int y, int width, int height) {
    const ButtonCaption& info = kImageButtons[static_cast<std::size_t>(number - 1)];
    auto* button = place(new ImageButton(look, fromUtf8(info.caption), this), info.name.data(), x, y, width, height);
    buttons_[static_cast<std::size_t>(number - 1)] = button;
    return button;
  };
  auto makeOption = [this](const char* name, const char* caption, int x, int y, int width, int height) {
    return place(new QCheckBox(QString::fromUtf8(caption), this), name, x, y, width, height);
  };

  // Each option is one control, its check box, captioned as its button
  // shows it: "选择框2" checked means the standard click, no voice cues.
  ImageButton* cueButton = makeButton(6, ButtonLook::flat, 392, 5, 90, 20);
  cueOption_ = makeOption("选择框2", "不使用语音提示", 376, 8, 104, 16);
  ImageButton* saveButton = makeButton(5, ButtonLook::flat, 392, 30, 90, 20);
  doNotSaveOption_ = makeOption("选择框3", "不保存音频文件", 376, 33, 112, 16);
  ImageButton* nameButton = makeButton(7, ButtonLook::flat, 392, 55, 90, 20);
  automaticNameOption_ = makeOption("选择框1", "自动生成保存名", 376, 58, 112, 16);
  // Each flat button covers its box's caption; only the square shows. The
  // button is that caption for the pointer alone: no Tab stop, and no node
  // of its own for screen readers.
  for (ImageButton* button : {cueButton, saveButton, nameButton}) {
    button->raise();
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty(kCaptionOfOption, true);
  }

  cueOption_->setChecked(true);
  doNotSaveOption_->setChecked(true);
  automaticNameOption_->setChecked(false);
  automaticNameOption_->setEnabled(false);
  nameButton->setEnabled(false);

  makeButton(1, ButtonLook::xp, 384, 87, 96, 40);
  makeButton(2, ButtonLook::xp, 384, 144, 96, 40);
  makeButton(3, ButtonLook::xp, 384, 200, 96, 40);
  makeButton(4, ButtonLook::xp, 384, 256, 96, 40);

  voiceSettings_ = place(new QGroupBox(QStringLiteral("语音设置"), this), "分组框1", 2, 304, 492, 80);

  statusBar_ = new TwoPartStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("状态条1"));
  statusBar_->setGeometry(0, kClientHeight - TwoPartStatusBar::kHeight, kClientWidth, TwoPartStatusBar::kHeight);
  statusBar_->placeParts();
  statusBar_->setPartText(1, QStringLiteral("Vemora1.00"));

  connect(cueButton, &QAbstractButton::clicked, this, &MainWindow::toggleVoiceCues);
  connect(saveButton, &QAbstractButton::clicked, this, &MainWindow::toggleSaving);
  connect(nameButton, &QAbstractButton::clicked, this, &MainWindow::toggleAutomaticName);
  connect(cueOption_, &QCheckBox::clicked, this, &MainWindow::applyVoiceCueSetting);
  connect(doNotSaveOption_, &QCheckBox::clicked, this, &MainWindow::applySaveSetting);
  connect(buttons_[0], &QAbstractButton::clicked, this, &MainWindow::playSaveClicked);
  connect(buttons_[1], &QAbstractButton::clicked, this, &MainWindow::pauseClicked);
  connect(buttons_[2], &QAbstractButton::clicked, this, &MainWindow::stopClicked);
  connect(buttons_[3], &QAbstractButton::clicked, this, &MainWindow::findSavedFileClicked);
}

void MainWindow::buildVoiceSettings() {
  QGroupBox* group = voiceSettings_;
  auto label = [group](const char* name, const char* text, int x, int y, int width, int height) {
    auto* widget = place(new QLabel(QString::fromUtf8(text), group), name, x, y, width, height);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  };
  auto numberBox = [group](const char* name, const char* quantity, int x, int y) {
    auto* box = place(new QLineEdit(QString::fromLatin1(kDefaultSpinText), group), name, x, y, 32, 24);
    box->setReadOnly(true);
    box->setAlignment(Qt::AlignCenter);
    // The spin buttons sit outside the box, directly to its right. Their
    // arrows have no text: screen readers hear these names instead.
    auto* spin = place(new SpinButtons(box, group), (std::string(name) + "_spin").c_str(), x + 32, y, 18, 24);
    spin->upButton()->setAccessibleName(QStringLiteral("增加") + QString::fromUtf8(quantity));
    spin->downButton()->setAccessibleName(QStringLiteral("减少") + QString::fromUtf8(quantity));
    return box;
  };

  label("标签1", "发音人列表：", 8, 14, 128, 24);
  voices_ = place(new DropDownList(voiceItems(), group), "组合框1", 74, 17, 132, 20);
  label("标签5", "编码格式：", 207, 14, 56, 24);
  encodings_ = place(new DropDownList(encodingItems(), group), "组合框2", 262, 17, 62, 20);
  label("标签2", "语速：", 325, 19, 34, 16);
  speed_ = numberBox("编辑框_语速", "语速", 355, 16);
  label("标签3", "语调：", 407, 19, 34, 16);
  pitch_ = numberBox("编辑框_语调", "语调", 437, 16);
  label("标签4", "音量：", 8, 48, 32, 16);
  volume_ = place(new QSlider(Qt::Horizontal, group), "滑块条1", 38, 42, 448, 26);
  volume_->setRange(1, 100);
  volume_->setValue(kDefaultVolume);
  volume_->setPageStep(5);
  volume_->setSingleStep(1);
  volume_->setTickPosition(QSlider::TicksBelow);
  volume_->setTickInterval(10);
  volume_->setTracking(true);
  // Its number: in its tooltip and its accessible value, and shown beside
  // the thumb while it moves (by the pointer or the keys).
  auto showVolume = [this](int value) {
    const QString number = QString::number(value);
    volume_->setToolTip(QStringLiteral("音量：%1").arg(number));
    if (!volume_->isVisible()) return;
    QStyleOptionSlider option;
    option.initFrom(volume_);
    option.orientation = volume_->orientation();
    option.minimum = volume_->minimum();
    option.maximum = volume_->maximum();
    option.sliderPosition = value;
    option.sliderValue = value;
    const QRect thumb = volume_->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, volume_);
    QToolTip::showText(volume_->mapToGlobal(thumb.topLeft()), number, volume_, thumb);
  };
  connect(volume_, &QSlider::valueChanged, this, showVolume);
  volume_->setToolTip(QStringLiteral("音量：%1").arg(volume_->value()));
  // The labels overlap the lists a little; the lists stay on top.
  voices_->raise();
  encodings_->raise();
  // Each label names the control beside it, for screen readers too.
  for (const auto& [labelName, control] : {std::pair<const char*, QWidget*>{"标签1", voices_},
                                           {"标签5", encodings_},
                                           {"标签2", speed_},
                                           {"标签3", pitch_},
                                           {"标签4", volume_}}) {
    auto* labelWidget = group->findChild<QLabel*>(QString::fromUtf8(labelName));
    labelWidget->setBuddy(control);
    // A list is named outright: by its label's words, without the colon.
    if (auto* list = qobject_cast<DropDownList*>(control)) {
      QString name = labelWidget->text();
      if (name.endsWith(u'：')) name.chop(1);
      list->setAccessibleName(name);
    }
  }
}

ImageButton* MainWindow::imageButton(int number) const {
  if (number < 1 || number > static_cast<int>(buttons_.size())) return nullptr;
  return buttons_[static_cast<std::size_t>(number - 1)];
}

// --- reading a part of the text ----------------------------------------------

void MainWindow::buildTextActions() {
  readFromCursor_ = new QAction(QStringLiteral("从光标处朗读"), this);
  readFromCursor_->setObjectName(QStringLiteral("从光标处朗读"));
  readFromCursor_->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
                                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter)});
  readFromCursor_->setShortcutContext(Qt::WindowShortcut);
  readFromCursor_->setToolTip(QStringLiteral("从光标所在的句子读到末尾（Ctrl+Shift+Return）"));
  addAction(readFromCursor_);
  connect(readFromCursor_, &QAction::triggered, this, &MainWindow::readFromCursor);

  readSelection_ = new QAction(QStringLiteral("朗读选中文字"), this);
  readSelection_->setObjectName(QStringLiteral("朗读选中文字"));
  readSelection_->setToolTip(QStringLiteral("只读选中的文字"));
  connect(readSelection_, &QAction::triggered, this, &MainWindow::readSelection);

  subtitleChoices_ = new QActionGroup(this);
  subtitleChoices_->setExclusive(true);
  for (const SubtitleChoice& choice : kSubtitleChoices) {
    QAction* action = subtitleChoices_->addAction(QString::fromUtf8(choice.text));
    action->setCheckable(true);
    action->setChecked(choice.format == subtitles_);
    action->setData(static_cast<int>(choice.format));
    connect(action, &QAction::triggered, this, [this, format = choice.format] { setSubtitles(format); });
  }

  text_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(text_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    QMenu* menu = makeTextMenu(position);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(text_->viewport()->mapToGlobal(position));
  });
}

QMenu* MainWindow::makeTextMenu(const QPoint& position) {
  QMenu* menu = text_->createStandardContextMenu(position);
  menu->addSeparator();
  readSelection_->setEnabled(text_->textCursor().hasSelection());
  menu->addAction(readFromCursor_);
  menu->addAction(readSelection_);
  QMenu* subtitles = menu->addMenu(QStringLiteral("保存字幕"));
  subtitles->setToolTipsVisible(true);
  subtitles->menuAction()->setToolTip(QStringLiteral("保存音频时在旁边保存字幕，自动生成保存名时也保存"));
  subtitles->addActions(subtitleChoices_->actions());
  menu->setToolTipsVisible(true);
  return menu;
}

bool MainWindow::openTextFile(const std::filesystem::path& path) { return fileOpener_->open(path); }

void MainWindow::setSubtitles(SubtitleFormat format) {
  subtitles_ = format;
  for (QAction* action : subtitleChoices_->actions()) {
    action->setChecked(action->data().toInt() == static_cast<int>(format));
  }
}

void MainWindow::readFromCursor() {
  // The sentence holding the cursor is the first whose end lies past it; a
  // cursor at the very end reads the last sentence.
  const QString whole = text_->toPlainText();
  const int cursor = text_->textCursor().position();
  std::vector<int> starts;
  int position = 0;
  for (const std::string& sentence : SplitSentences(toUtf8(whole))) {
    starts.push_back(position);
    position += static_cast<int>(fromUtf8(sentence).size());
    if (cursor < position) break;
  }
  // With nothing to say from there on (the cursor right after the last "。",
  // before a line break or blanks), the sentence that ends at the cursor.
  std::size_t at = starts.empty() ? 0 : starts.size() - 1;
  while (at > 0 && !HasSomethingToSay(toUtf8(whole.mid(starts[at])))) --at;
  readPart(starts.empty() ? 0 : starts[at], static_cast<int>(whole.size()));
}

void MainWindow::readSelection() {
  const QTextCursor cursor = text_->textCursor();
  if (!cursor.hasSelection()) return;
  readPart(cursor.selectionStart(), cursor.selectionEnd());
}

void MainWindow::readPart(int begin, int end) {
  // Taken from the plain text rather than the selection's own text, whose
  // line breaks are paragraph separators.
  const std::string part = toUtf8(text_->toPlainText().mid(begin, end - begin));
  followAlong_->textRead(part, begin);
  emit readPartRequested(part);
}

// --- option handlers ---------------------------------------------------------

void MainWindow::applySaveSetting() {
  const bool doNotSave = doNotSaveOption_->isChecked();
  automaticNameOption_->setEnabled(!doNotSave);
  buttons_[6]->setEnabled(!doNotSave);
}

void MainWindow::toggleSaving() {
  doNotSaveOption_->setChecked(!doNotSaveOption_->isChecked());
  applySaveSetting();
}

void MainWindow::toggleAutomaticName() { automaticNameOption_->setChecked(!automaticNameOption_->isChecked()); }

void MainWindow::toggleVoiceCues() {
  cueOption_->setChecked(!cueOption_->isChecked());
  applyVoiceCueSetting();
}

void MainWindow::applyVoiceCueSetting() {
  const bool standard = cueOption_->isChecked();
  for (ImageButton* button : buttons_) button->setStandardSound(standard);
}

// --- window events -----------------------------------------------------------

void MainWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (centred_) return;
  centred_ = true;
  // Centre the outer 500 × 430 rectangle; move() places the frame's corner.
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - kOuterWidth) / 2, area.y() + (area.height() - kOuterHeight) / 2);
  }
}

void MainWindow::beginShutdown() { dispatcher_.beginShutdown(); }

void MainWindow::closeEvent(QCloseEvent* event) {
  // The close-request handler may hold this thread (the farewell); workers
  // must not wait for it from here on.
  beginShutdown();
  emit closeRequested();
  event->accept();
}

// --- control operations --------------------------------------------------------

std::string MainWindow::inputText() {
  return dispatcher_.call<std::string>(
      [this] {
        std::string text = toUtf8(text_->toPlainText());
        followAlong_->textRead(text);  // the sentences that will be marked
        return text;
      },
      std::string());
}

int MainWindow::voiceIndex() {
  return dispatcher_.call<int>([this] { return voices_->currentIndex(); }, kDefaultVoiceIndex);
}

std::string MainWindow::textEncoding() {
  return dispatcher_.call<std::string>([this] { return toUtf8(encodings_->currentText()); },
                                       std::string(kDefaultTextEncoding));
}

std::string MainWindow::speedText() {
  return dispatcher_.call<std::string>([this] { return toUtf8(speed_->text()); }, kDefaultSpinText);
}

std::string MainWindow::pitchText() {
  return dispatcher_.call<std::string>([this] { return toUtf8(pitch_->text()); }, kDefaultSpinText);
}

int MainWindow::volume() {
  return dispatcher_.call<int>([this] { return volume_->value(); }, kDefaultVolume);
}

WindowControls::VoiceSettings MainWindow::voiceSettings() {
  // On the GUI thread the five reads run directly, so this is one visit.
  return dispatcher_.call<VoiceSettings>([this] { return WindowControls::voiceSettings(); },
                                         VoiceSettings{.volume = kDefaultVolume,
                                                       .voiceIndex = kDefaultVoiceIndex,
                                                       .speedText = kDefaultSpinText,
                                                       .pitchText = kDefaultSpinText,
                                                       .textEncoding = std::string(kDefaultTextEncoding)});
}

bool MainWindow::optionChecked(Option option) {
  const bool initial = option == Option::doNotSave;
  return dispatcher_.call<bool>(
      [this, option] {
        return option == Option::doNotSave ? doNotSaveOption_->isChecked() : automaticNameOption_->isChecked();
      },
      initial);
}

void MainWindow::setStatusText(const std::string& text) {
  dispatcher_.call<bool>(
      [this, text] {
        statusBar_->setPartText(0, QString::fromStdString(text));
        return true;
      },
      false);
}

void MainWindow::showSavedFile(const std::filesystem::path& path) {
  dispatcher_.call<bool>(
      [this, path] {
        statusBar_->showSavedFile(QString::fromStdString(path.string()));
        return true;
      },
      false);
}

void MainWindow::setControlEnabled(Control control, bool enabled) {
  dispatcher_.call<bool>(
      [this, control, enabled] {
        QWidget* widget = voiceSettings_;
        if (control == Control::playSave) widget = buttons_[0];
        if (control == Control::findSavedFile) widget = buttons_[3];
        widget->setEnabled(enabled);
        return true;
      },
      false);
}

void MainWindow::showHeardSentence(int sentence) { followAlong_->showSentence(sentence); }

void MainWindow::showProgress(const std::optional<ProgressFigures>& figures) { statusBar_->showProgress(figures); }

SubtitleFormat MainWindow::subtitles() {
  return dispatcher_.call<SubtitleFormat>([this] { return subtitles_; }, SubtitleFormat::none);
}

std::filesystem::path MainWindow::runSaveDialog(const std::filesystem::path& initialFolder,
                                                const std::filesystem::path& suggested) {
  return dispatcher_.await<std::filesystem::path>(
      [this, initialFolder, suggested](std::function<void(std::filesystem::path)> finish) {
        openSaveDialog(initialFolder, suggested, std::move(finish));
      },
      {});
}

void MainWindow::openSaveDialog(const std::filesystem::path& initialFolder, const std::filesystem::path& suggested,
                                std::function<void(std::filesystem::path)> finish) {
  if (!saveDialog_) {
    saveDialog_ = new SaveDialog(this);
    saveDialog_->setObjectName(QStringLiteral("通用对话框1"));
    saveDialog_->setAcceptMode(QFileDialog::AcceptSave);
    saveDialog_->setFileMode(QFileDialog::AnyFile);
    // Shown as "音频（.wav）" alone: Qt would repeat the pattern after it.
    saveDialog_->setOption(QFileDialog::HideNameFilterDetails, true);
    QStringList filters;
    for (const SaveFilter& filter : kSaveFilters) filters << filterText(filter);
    saveDialog_->setNameFilters(filters);
    saveDialog_->setDefaultSuffix(QStringLiteral("wav"));
    // Qt's own dialog, so it can stay open without holding the main window;
    // it also takes the subtitle choice below its filters.
    saveDialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    if (auto* grid = qobject_cast<QGridLayout*>(saveDialog_->layout())) {
      saveSubtitles_ = new QComboBox(saveDialog_);
      saveSubtitles_->setObjectName(QStringLiteral("字幕"));
      for (const SubtitleChoice& choice : kSubtitleChoices) {
        saveSubtitles_->addItem(QString::fromUtf8(choice.text), static_cast<int>(choice.format));
      }
      auto* label = new QLabel(QStringLiteral("字幕："), saveDialog_);
      label->setBuddy(saveSubtitles_);
      const int row = grid->rowCount();
      grid->addWidget(label, row, 0);
      grid->addWidget(saveSubtitles_, row, 1);
    }
    saveDialog_->setWindowModality(Qt::NonModal);
    CloseCompletionWithDialog(saveDialog_);
    // It opens in the middle of listening: pause, resume and stop keep their
    // keys while it has the keyboard; Escape cancels it.
    InstallTransportShortcuts(saveDialog_, {buttons_[0], buttons_[1], buttons_[2], buttons_[3]}, true);
  }
  if (saveSubtitles_) saveSubtitles_->setCurrentIndex(saveSubtitles_->findData(static_cast<int>(subtitles_)));
  if (!suggested.empty()) {
    saveDialog_->setDirectory(QString::fromStdString(suggested.parent_path().string()));
    saveDialog_->selectFile(QString::fromStdString(suggested.filename().string()));
  } else if (lastSavePath_.isEmpty()) {
    saveDialog_->setDirectory(QString::fromStdString(initialFolder.string()));
  } else {
    saveDialog_->selectFile(lastSavePath_);
  }
  connect(
      saveDialog_, &QDialog::finished, this,
      [this, finish = std::move(finish)](int result) {
        std::filesystem::path chosen;
        const QStringList files = saveDialog_->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
          QString file = files.first();
          // The format follows the extension; a name with none of ours takes
          // the chosen filter's.
          if (QFileInfo(file).suffix().isEmpty() || !SoundFormatOf(std::filesystem::path(file.toStdString()))) {
            file += fromUtf8(SoundFormatExtension(filterOf(saveDialog_->selectedNameFilter()).format));
          }
          lastSavePath_ = file;
          chosen = std::filesystem::path(lastSavePath_.toStdString());
          if (saveSubtitles_) setSubtitles(static_cast<SubtitleFormat>(saveSubtitles_->currentData().toInt()));
        }
        finish(chosen);
      },
      Qt::SingleShotConnection);
  saveDialog_->show();
  saveDialog_->raise();
  saveDialog_->activateWindow();
}

void MainWindow::showMessage(const std::string& caption, const std::string& text) {
  dispatcher_.await<bool>(
      [this, caption, text](std::function<void(bool)> finish) {
        openMessageBox(QString::fromStdString(caption), QString::fromStdString(text), std::move(finish));
      },
      false);
}

void MainWindow::openMessageBox(const QString& caption, const QString& text, std::function<void(bool)> finish) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, this);
  box->setObjectName(QStringLiteral("提示信息"));
  box->setWindowModality(Qt::ApplicationModal);
  box->setAttribute(Qt::WA_DeleteOnClose);
  connect(box, &QDialog::finished, this, [finish = std::move(finish)](int) { finish(true); });
  box->show();
}

void MainWindow::runOnGuiThread(std::function<void()> task) {
  dispatcher_.call<bool>(
      [task = std::move(task)] {
        task();
        return true;
      },
      false);
}

void MainWindow::postToGuiThread(std::function<void()> task) {
  if (dispatcher_.shutdownBegun()) return;
  // Queued on the window: dropped with it, and skipped once shutdown has begun.
  QMetaObject::invokeMethod(
      this,
      [this, task = std::move(task)] {
        if (!dispatcher_.shutdownBegun()) task();
      },
      Qt::QueuedConnection);
}

}  // namespace vemora::app
