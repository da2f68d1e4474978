#pragma once
// The main window made afresh for each test, shown offscreen where a test
// needs it, and its controls found by their names.

#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "app/main_window.h"

namespace vemora::testing {

class WindowFixture : public ::testing::Test {
 protected:
  void SetUp() override { window_ = std::make_unique<app::MainWindow>(); }

  void showExposed() {
    window_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  }
  // Shown and active: what takes the keyboard needs it.
  void showActive() {
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  }

  template <typename W = QWidget>
  W* control(const char* name) const {
    W* widget = window_->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  std::unique_ptr<app::MainWindow> window_;
};

// The window, shown before each test.
class ShownWindowFixture : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    showExposed();
  }
};

}  // namespace vemora::testing
