// The console's recent commands, recalled with Up and Down as a shell does. Portable.
#pragma once
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

class CommandHistory {
public:
    static constexpr size_t kCapacity = 50;

    // A command that was run: newest last; a repeat of the newest is kept once. Ends any recall.
    void add(std::string_view command);
    // Up: the command before the one shown (the newest first); what was being typed is kept
    // until Down comes back past the newest. Nothing older than the oldest.
    std::string_view older(std::string_view typed);
    // Down: the command after the one shown, and after the newest what was being typed.
    std::string_view newer();
    size_t size() const { return commands_.size(); }

private:
    std::deque<std::string> commands_;
    size_t recall_ = 0;  // commands_.size() when not recalling
    std::string typed_;
};
