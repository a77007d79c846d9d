// An answer that grows into blocks of its own: an outgrown block is wiped before it is freed,
// so a token in a sign-in answer leaves no copy behind. Portable.
#pragma once
#include <algorithm>
#include <cstddef>
#include <new>
#include <string>

#include "net/secure_wipe.h"

class AnswerBuffer {
public:
    AnswerBuffer() = default;
    AnswerBuffer(const AnswerBuffer&) = delete;
    AnswerBuffer& operator=(const AnswerBuffer&) = delete;
    ~AnswerBuffer() { secureWipe(text_); }

    // Room for at least `more` further bytes; false when memory runs out.
    bool reserve(size_t more) {
        const size_t needed = size_ + more;
        if (needed <= text_.size()) return true;
        try {
            std::string grown;
            grown.resize(std::max({needed, text_.size() * 2, kFirstBlock}));
            std::copy_n(text_.data(), size_, grown.data());
            secureWipe(text_);
            text_.swap(grown);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    bool append(const char* bytes, size_t n) {
        if (!reserve(n)) return false;
        std::copy_n(bytes, n, end());
        size_ += n;
        return true;
    }
    char* end() { return text_.data() + size_; }
    size_t room() const { return text_.size() - size_; }
    size_t size() const { return size_; }
    void grow(size_t n) { size_ += n; }
    // The answer; the buffer is empty afterwards.
    std::string take() {
        std::fill(text_.begin() + std::ptrdiff_t(size_), text_.end(), '\0');
        text_.resize(size_);
        size_ = 0;
        return std::move(text_);
    }

private:
    static constexpr size_t kFirstBlock = 64 * 1024;
    std::string text_;
    size_t size_ = 0;
};
