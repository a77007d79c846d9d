// The sizes of the large answers a session has received, by request, so that the next exchange of
// the same request can make room while the router composes its answer. Shared by the session's
// workers. Portable.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

class AnswerSizes {
public:
    // Smaller answers arrive in a moment and are not remembered.
    static constexpr size_t kWorthPreparing = size_t(4) << 20;
    static constexpr size_t kMostRequests = 64;

    // The last answer's size for this request when it was large, else 0.
    size_t expected(std::string_view path) const;
    void remember(std::string_view path, size_t size);

private:
    mutable std::mutex mutex_;
    std::map<std::string, size_t, std::less<>> sizes_;
};
