// An answer that grows into blocks of its own: an outgrown block is wiped before it is freed,
// so a token in a sign-in answer leaves no copy behind. Portable.
//
// Room is taken as capacity, never filled beforehand: a large answer's fresh memory is written
// once, by the bytes themselves, not zeroed first and then written again.
#pragma once
#include <algorithm>
#include <cstddef>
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

    // Room for at least `more` further bytes; false when memory runs out.
    bool reserve(size_t more) {
        const size_t needed = text_.size() + more;
        if (needed <= text_.capacity()) return true;
        try {
            std::string grown;
            grown.reserve(std::max({needed, text_.capacity() * 2, kFirstBlock}));
            grown.append(text_);
            secureWipe(text_);
            text_.swap(grown);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    bool append(const char* bytes, size_t n) {
        if (!reserve(n)) return false;
        text_.append(bytes, n);  // within capacity: no new block
        return true;
    }
    size_t size() const { return text_.size(); }
    // The answer; the buffer is empty afterwards.
    std::string take() { return std::exchange(text_, std::string()); }

private:
    static constexpr size_t kFirstBlock = 64 * 1024;
    std::string text_;
};
