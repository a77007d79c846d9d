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

    // Zero-filled room for `bytes` before the first byte arrives; false (and no room) when memory
    // runs out. An answer that outgrows it moves on as if none had been prepared.
    bool prepare(size_t bytes) {
        if (!text_.empty() || bytes == 0) return true;
        try {
            text_.resize(bytes);
        } catch (const std::bad_alloc&) {
            return false;
        }
        prepared_ = true;
        return true;
    }
    // Room for at least `more` further bytes; false when memory runs out.
    bool reserve(size_t more) {
        if (prepared_) {
            if (used_ + more <= text_.size()) return true;
            leavePrepared();
        }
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
        if (prepared_) {
            std::copy_n(bytes, n, text_.data() + used_);
            used_ += n;
        } else {
            text_.append(bytes, n);  // within capacity: no new block
        }
        return true;
    }
    size_t size() const { return prepared_ ? used_ : text_.size(); }
    // The answer; the buffer is empty afterwards. Room prepared far beyond the answer is not kept.
    std::string take() {
        if (prepared_ && used_ + kFirstBlock < text_.size() / 2) {
            std::string fitting(text_.data(), used_);
            secureWipe(text_.data(), used_);  // the rest is the zeros it was prepared with
            std::string().swap(text_);
            prepared_ = false;
            used_ = 0;
            return fitting;
        }
        if (prepared_) leavePrepared();
        return std::exchange(text_, std::string());
    }

private:
    void leavePrepared() {
        // Unused room goes, so that a length announced later is taken as it is, not doubled.
        if (used_ == 0) std::string().swap(text_);
        text_.resize(used_);
        prepared_ = false;
        used_ = 0;
    }

    static constexpr size_t kFirstBlock = 64 * 1024;
    std::string text_;
    bool prepared_ = false;
    size_t used_ = 0;  // of prepared room, the bytes written
};
