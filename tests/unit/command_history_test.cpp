#include <gtest/gtest.h>

#include <string>

#include "terminal/command_history.h"

namespace {

TEST(CommandHistory, UpAndDownWalkTheCommandsAndComeBackToWhatWasTyped) {
    CommandHistory history;
    EXPECT_EQ(history.older("half"), "half");  // nothing to recall
    history.add("/help");
    history.add("/ip route print");
    history.add("/ip route print");  // a repeat of the newest is kept once
    history.add("");
    EXPECT_EQ(history.size(), 2u);
    EXPECT_EQ(history.older("/sys"), "/ip route print");
    EXPECT_EQ(history.older("ignored"), "/help");
    EXPECT_EQ(history.older("ignored"), "/help");  // nothing older than the oldest
    EXPECT_EQ(history.newer(), "/ip route print");
    EXPECT_EQ(history.newer(), "/sys");  // what was being typed
    EXPECT_EQ(history.newer(), "/sys");
    // Running a command ends the recall: Up starts from the newest again.
    history.older("");
    history.add("/log print");
    EXPECT_EQ(history.older(""), "/log print");
}

TEST(CommandHistory, KeepsTheLastFifty) {
    CommandHistory history;
    for (int i = 0; i < 60; ++i) history.add("c" + std::to_string(i));
    EXPECT_EQ(history.size(), 50u);
    std::string oldest;
    for (int i = 0; i < 60; ++i) oldest = std::string(history.older(""));
    EXPECT_EQ(oldest, "c10");
}

}  // namespace
