/*
 * Keeps a mutex-guarded map from request path to last answer size, in which a small answer deletes
 * its path's entry.
 */
#include "net/answer_sizes.h"

#include <new>

size_t AnswerSizes::expected(std::string_view path) const {
    std::lock_guard lock(mutex_);
    const auto found = sizes_.find(path);
    return found == sizes_.end() ? 0 : found->second;
}

void AnswerSizes::remember(std::string_view path, size_t size) {
    std::lock_guard lock(mutex_);
    const auto found = sizes_.find(path);
    if (size < kWorthPreparing) {
        if (found != sizes_.end()) sizes_.erase(found);
        return;
    }
    if (found != sizes_.end()) {
        found->second = size;
        return;
    }
    // A 65th path empties the whole map first, which bounds it without tracking age; known paths
    // returned above.
    if (sizes_.size() >= kMostRequests) sizes_.clear();
    try {
        sizes_.emplace(path, size);
    } catch (const std::bad_alloc&) {
        // A size not remembered only makes the next exchange prepare nothing.
    }
}
