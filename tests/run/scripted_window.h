#pragma once
// A stand-in for the main window as the workers see it. The thread that
// creates it plays the GUI thread: a worker's call is queued for it and the
// worker waits until pumpUntil() has run the call there, as with the real
// window; postToGuiThread queues without waiting. Once shutdown has begun a
// worker's call returns its fallback at once. A test can hold a worker at its
// next settings read (before sentence k is rendered) and release it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "run/window_controls.h"

namespace vemora::testing {

class ScriptedWindow : public WindowControls {
  template <typename Fn>
  void with(Fn fn) {
    {
      std::lock_guard lock(mutex_);
      fn();
    }
    wake_.notify_all();
  }
  template <typename Fn>
  auto get(Fn fn) -> decltype(fn()) {
    std::lock_guard lock(mutex_);
    return fn();
  }

 public:
  // Window values; set them before the run or while a worker is held.
  void setText(std::string text) {
    with([&] { text_ = std::move(text); });
  }
  void setSpeed(std::string speed) {
    with([&] { speed_ = std::move(speed); });
  }
  void setOption(Option option, bool checked) {
    with([&] { options_[option] = checked; });
  }
  // The path the save dialog answers; empty is a cancel.
  void setDialogAnswer(std::filesystem::path path) {
    with([&] { dialogAnswer_ = std::move(path); });
  }
  // How the dialog is answered when it asks again after a failed save, given
  // the path it suggests; unset, such a dialog is cancelled. Runs on the
  // worker's thread.
  void setRetryAnswer(std::function<std::filesystem::path(const std::filesystem::path& suggested)> answer) {
    with([&] { retryAnswer_ = std::move(answer); });
  }
  // The paths the dialogs suggested, in order.
  std::vector<std::filesystem::path> suggestions() {
    return get([&] { return suggestions_; });
  }
  // The dialog stays open until shutdown begins.
  void holdDialog() {
    with([&] { holdDialog_ = true; });
  }

  // Holds the worker at the settings read of the sentence after `sentences`
  // reads have passed, until release().
  void holdAfterReads(int sentences) {
    with([&] { holdAfter_ = sentences; });
  }
  void release() {
    with([&] { holdAfter_ = -1; });
  }
  bool workerHeld() {
    return get([&] { return held_; });
  }
  int dialogsOpened() {
    return get([&] { return dialogsOpened_; });
  }

  std::vector<std::string> statuses() {
    return get([&] { return statuses_; });
  }
  std::string status() {
    return get([&] { return statuses_.empty() ? std::string() : statuses_.back(); });
  }
  bool enabled(Control control) {
    return get([&] { return enabled_.count(control) ? enabled_.at(control) : true; });
  }

  // Runs queued GUI tasks until `done` holds or `limit` passes; whether it held.
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (done()) return true;
      std::function<void()> task;
      if (std::chrono::steady_clock::now() > deadline) return done();
      {
        std::unique_lock lock(mutex_);
        // A short bound keeps done() checked while nothing is posted.
        wake_.wait_for(lock, std::chrono::milliseconds(10), [&] { return !posted_.empty(); });
        if (posted_.empty()) continue;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
    }
  }
  // Runs what is queued now, without waiting.
  void pumpPending() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        task = std::move(posted_.front());
        posted_.pop_front();
      }
      task();
    }
  }

  // WindowControls
  std::string inputText() override {
    return onGui<std::string>([&] { return get([&] { return text_; }); }, {});
  }
  int voiceIndex() override {
    return onGui<int>([&] { return get([&] { return voiceIndex_; }); }, 0);
  }
  std::string textEncoding() override {
    return onGui<std::string>([&] { return get([&] { return encoding_; }); }, "GB2312");
  }
  std::string speedText() override {
    return onGui<std::string>([&] { return get([&] { return speed_; }); }, "50");
  }
  std::string pitchText() override {
    return onGui<std::string>([&] { return get([&] { return pitch_; }); }, "50");
  }
  int volume() override {
    // The first read of each sentence; a held worker waits here, off the GUI thread.
    {
      std::unique_lock lock(mutex_);
      if (holdAfter_ >= 0 && volumeReads_ >= holdAfter_) {
        held_ = true;
        wake_.notify_all();
        wake_.wait(lock, [&] { return holdAfter_ < 0 || shutdown_; });
        held_ = false;
      }
      ++volumeReads_;
    }
    return onGui<int>([&] { return get([&] { return volume_; }); }, 50);
  }
  bool optionChecked(Option option) override {
    return onGui<bool>([&] { return get([&] { return options_[option]; }); }, option == Option::doNotSave);
  }
  void setStatusText(const std::string& text) override {
    onGui<bool>(
        [&] {
          with([&] { statuses_.push_back(text); });
          return true;
        },
        false);
  }
  void setControlEnabled(Control control, bool enabled) override {
    onGui<bool>(
        [&] {
          with([&] { enabled_[control] = enabled; });
          return true;
        },
        false);
  }
  std::filesystem::path runSaveDialog(const std::filesystem::path& /*initialFolder*/,
                                      const std::filesystem::path& suggested = {}) override {
    // The dialog does not hold the GUI thread; the worker waits for its answer.
    std::unique_lock lock(mutex_);
    ++dialogsOpened_;
    if (!suggested.empty()) {
      suggestions_.push_back(suggested);
      auto answer = retryAnswer_;
      lock.unlock();
      return answer ? answer(suggested) : std::filesystem::path();
    }
    wake_.notify_all();
    wake_.wait(lock, [&] { return !holdDialog_ || shutdown_; });
    return shutdown_ ? std::filesystem::path() : dialogAnswer_;
  }
  void showMessage(const std::string& /*caption*/, const std::string& /*text*/) override {}
  void runOnGuiThread(std::function<void()> task) override {
    onGui<bool>(
        [&] {
          task();
          return true;
        },
        false);
  }
  void postToGuiThread(std::function<void()> task) override {
    with([&] {
      if (!shutdown_) posted_.push_back(std::move(task));
    });
  }
  void beginShutdown() override {
    with([&] {
      shutdown_ = true;
      posted_.clear();
    });
  }

 private:
  // Runs `fn` on the GUI thread: at once there, else queued while the caller
  // waits; `fallback` once shutdown has begun.
  template <typename T>
  T onGui(std::function<T()> fn, T fallback) {
    if (std::this_thread::get_id() == guiThread_) return fn();
    auto result = std::make_shared<std::optional<T>>();
    {
      std::lock_guard lock(mutex_);
      if (shutdown_) return fallback;
      posted_.push_back([this, fn, result] {
        T value = fn();
        with([&] { *result = std::move(value); });
      });
    }
    wake_.notify_all();
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return result->has_value() || shutdown_; });
    return result->has_value() ? std::move(**result) : fallback;
  }

  const std::thread::id guiThread_ = std::this_thread::get_id();
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> posted_;
  std::string text_;
  int voiceIndex_ = 0;
  std::string encoding_ = "UTF8";
  std::string speed_ = "50";
  std::string pitch_ = "50";
  int volume_ = 50;
  std::map<Option, bool> options_{{Option::doNotSave, false}, {Option::automaticName, true}};
  std::filesystem::path dialogAnswer_;
  std::function<std::filesystem::path(const std::filesystem::path&)> retryAnswer_;
  std::vector<std::filesystem::path> suggestions_;
  bool holdDialog_ = false;
  int dialogsOpened_ = 0;
  int holdAfter_ = -1;
  int volumeReads_ = 0;
  bool held_ = false;
  bool shutdown_ = false;
  std::vector<std::string> statuses_;
  std::map<Control, bool> enabled_;
};

// After a run ends or is stopped, the user can start, change and find again.
inline void expectControlsBack(ScriptedWindow& window) {
  for (auto control : {WindowControls::Control::playSave, WindowControls::Control::voiceSettings,
                       WindowControls::Control::findSavedFile}) {
    EXPECT_TRUE(window.enabled(control)) << "control " << static_cast<int>(control);
  }
}

}  // namespace vemora::testing
