// One instance at a time: a second start finds the first through the shared
// block, brings its window to the front and ends.
#include <gtest/gtest.h>

#include <QWidget>

#include "SingleInstance.h"
#include "gui_test_support.h"
#include "zor/platform/system.h"

namespace zor::gui {
namespace {

using test::waitUntil;

std::string uniqueBlockName() {
  return "ZORSharedDataTest" + std::to_string(platform::processId());
}

TEST(SingleInstance, SecondStartBringsTheFirstWindowToTheFront) {
  const std::string name = uniqueBlockName();
  QWidget window;
  SingleInstance first(name);
  ASSERT_TRUE(first.claim());
  first.publish(&window);
  window.showMinimized();
  window.hide();

  {
    SingleInstance second(name);
    EXPECT_FALSE(second.claim());
  }
  EXPECT_TRUE(waitUntil([&] { return window.isVisible(); }));
  EXPECT_FALSE(window.isMinimized());
}

TEST(SingleInstance, StartsAgainOnceTheFirstHasEnded) {
  const std::string name = uniqueBlockName() + "b";
  {
    SingleInstance first(name);
    ASSERT_TRUE(first.claim());
  }
  SingleInstance next(name);
  EXPECT_TRUE(next.claim());
}

}  // namespace
}  // namespace zor::gui
