/*
 * Keeps a bounded list of commands and a recall position in it; a position equal to the list's
 * size means that nothing is being recalled.
 */
#include "terminal/command_history.h"

void CommandHistory::add(std::string_view command) {
    if (!command.empty() && (commands_.empty() || commands_.back() != command)) {
        commands_.emplace_back(command);
        if (commands_.size() > kCapacity) commands_.pop_front();
    }
    recall_ = commands_.size();
    typed_.clear();
}

std::string_view CommandHistory::older(std::string_view typed) {
    if (commands_.empty()) return typed;
    // Only the first step back saves the typed text; during a recall the argument is ignored, so
    // it cannot overwrite that.
    if (recall_ >= commands_.size()) {
        recall_ = commands_.size();
        typed_.assign(typed);
    }
    if (recall_ > 0) --recall_;
    return commands_[recall_];
}

std::string_view CommandHistory::newer() {
    if (recall_ >= commands_.size()) return typed_;
    ++recall_;
    return recall_ == commands_.size() ? std::string_view(typed_) : std::string_view(commands_[recall_]);
}
