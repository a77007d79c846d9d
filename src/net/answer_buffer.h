// An answer that grows into blocks of its own: an outgrown block is wiped before it is freed,
// so a token in a sign-in answer leaves no copy behind. Portable.
//
// Bytes may be written in place: the socket receives straight into the answer's room, so a large
// answer is not copied once more on its way in. Room is taken as capacity; the part offered for
// one receive is zero-filled first (a string has no unwritten room), unless it was prepared while
// the router was still composing its answer: zero-filled then, when the thread would only wait, so
// that the answer's bytes land in memory the system has already mapped.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "net/secure_wipe.h"

class AnswerBuffer {
public:
    AnswerBuffer() = default;
    AnswerBuffer(const AnswerBuffer&) = delete;
    AnswerBuffer& operator=(const AnswerBuffer&) = delete;
    ~AnswerBuffer() { secureWipe(text_); }

    // Zero-filled room for `bytes` before the first byte arrives; false (and no room) when memory
    // runs out.
    bool prepare(size_t bytes) {
        if (size_ != 0 || bytes <= text_.size()) return true;
        try {
            text_.resize(bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Room for at least `more` further bytes; false when memory runs out.
    bool reserve(size_t more) {
        const size_t needed = size_ + more;
        if (needed <= text_.capacity()) return true;
        try {
            std::string grown;
            // Growing doubles; a first block (or one outgrowing prepared room) is taken as asked.
            grown.reserve(size_ == 0 ? std::max(needed, kFirstBlock) : std::max(needed, text_.capacity() * 2));
            grown.append(text_, 0, size_);
            secureWipe(text_);
            text_.swap(grown);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    bool append(const char* bytes, size_t n) {
        char* into = room(n);
        if (!into) return false;
        std::memcpy(into, bytes, n);
        written(n);
        return true;
    }
    // Where the next `n` bytes may be written in place (and counted with written()); null when
    // memory runs out.
    char* room(size_t n) {
        if (!reserve(n)) return nullptr;
        if (text_.size() < size_ + n) text_.resize(size_ + n);  // within capacity: no new block
        return text_.data() + size_;
    }
    void written(size_t n) { size_ += std::min(n, text_.size() - size_); }
    size_t size() const { return size_; }
    // The answer; the buffer is empty afterwards. Room far beyond the answer is not kept.
    std::string take() {
        text_.resize(size_);
        size_ = 0;
        if (text_.capacity() / 2 > text_.size() + kFirstBlock) {
            std::string fitting(text_);
            secureWipe(text_.data(), text_.size());  // beyond it, only zeros
            std::string().swap(text_);
            return fitting;
        }
        return std::exchange(text_, std::string());
    }

private:
    static constexpr size_t kFirstBlock = 64 * 1024;
    std::string text_;  // the answer's bytes, then room already written (zeros or bytes not yet counted)
    size_t size_ = 0;   // the answer's bytes
};
