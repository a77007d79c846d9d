// An answer that grows into blocks of its own: an outgrown block is wiped before it is freed,
// so a token in a sign-in answer leaves no copy behind. Portable.
//
// Room is taken as capacity, never filled beforehand: a large answer's fresh memory is written
// once, by the bytes themselves, not zeroed first and then written again. The exception is room
// prepared while the router is still composing its answer, when the thread would only wait: it is
// zero-filled then, so that the answer's bytes land in memory the system has already mapped.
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

    // Zero-filled room for `bytes` before the first byte arrives, kept as capacity; false (and no
    // room) when memory runs out.
    bool prepare(size_t bytes) {
        if (!text_.empty() || bytes <= text_.capacity()) return true;
        try {
            text_.resize(bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        text_.clear();  // the room stays, mapped
        return true;
    }
    // Room for at least `more` further bytes; false when memory runs out.
    bool reserve(size_t more) {
        const size_t needed = text_.size() + more;
        if (needed <= text_.capacity()) return true;
        try {
            std::string grown;
            // Growing doubles; a first block (or one outgrowing prepared room) is taken as asked.
            grown.reserve(text_.empty() ? std::max(needed, kFirstBlock) : std::max(needed, text_.capacity() * 2));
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
    // The answer; the buffer is empty afterwards. Room prepared far beyond the answer is not kept.
    std::string take() {
        if (text_.capacity() / 2 > text_.size() + kFirstBlock) {
            std::string fitting(text_);
            secureWipe(text_.data(), text_.size());  // beyond it, only the zeros of prepared room
            std::string().swap(text_);
            return fitting;
        }
        return std::exchange(text_, std::string());
    }

private:
    static constexpr size_t kFirstBlock = 64 * 1024;
    std::string text_;
};
