/*
 * Composes the head of an HTTP/1.1 request and reads the answer incrementally, from pieces of
 * whatever size the transport receives. The reader is a state machine: feed() gathers lines for
 * the head and the chunk framing, and each finished line moves the phase on. Body bytes arrive
 * either through feed() or directly in the buffer, by bodyRoom() followed by bodyReceived(). The
 * transport calls end() when the connection closes, since that completes some answers and cuts
 * others short. Once the phase is Done or Failed, further bytes are ignored, and takeBody() yields
 * a body only after Done.
 */
#include "net/http_answer.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "net/secure_wipe.h"

namespace {

bool isTokenChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); }

// The length 3 is given explicitly because the set contains a NUL, at which a plain literal would
// stop.
bool breaksLine(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != text.npos; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

std::string_view trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == text.npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A field line's name and value; false for a folded line or one that is not `token: value`.
bool splitField(std::string_view line, std::string_view& name, std::string_view& value) {
    const size_t colon = line.find(':');
    if (colon == line.npos) return false;
    name = line.substr(0, colon);
    value = trimmed(line.substr(colon + 1));
    return isToken(name);
}

// Every element of a Content-Length list must be the same decimal number; huge ones saturate,
// which is still above any body limit.
bool readLength(std::string_view value, bool& hasLength, uint64_t& length) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    while (true) {
        const size_t comma = value.find(',');
        const std::string_view element = trimmed(value.substr(0, comma));
        if (element.empty()) return false;
        uint64_t number = 0;
        for (char c : element) {
            if (c < '0' || c > '9') return false;
            const unsigned digit = unsigned(c - '0');
            // The test runs before multiplying, so nothing wraps: 18446744073709551616 is one
            // above the maximum and becomes the maximum, and further digits leave it there.
            number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
        }
        if (hasLength && number != length) return false;
        hasLength = true;
        length = number;
        if (comma == value.npos) return true;
        value.remove_prefix(comma + 1);
    }
}

// The last coding of a Transfer-Encoding line; empty when the line names none.
std::string_view lastCoding(std::string_view value) {
    while (!value.empty()) {
        const size_t comma = value.rfind(',');
        const std::string_view element = trimmed(comma == value.npos ? value : value.substr(comma + 1));
        if (!element.empty()) return element;
        if (comma == value.npos) break;
        value = value.substr(0, comma);
    }
    return {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Returns an empty string when a part could not stand in the head unchanged: a line break in the
// host or token would start a line of its own, and a space in the path would end the request
// target early. The body is not included; only its type and length are announced.
std::string httpRequestHead(const HttpRequest& r) {
    if (!isToken(r.verb) || breaksLine(r.host) || breaksLine(r.token)) return {};
    if (r.path.empty() || r.path[0] != '/' || r.path.find_first_of(std::string_view(" \t\r\n\0", 5)) != r.path.npos)
        return {};

    const int defaultPort = r.secure ? 443 : 80;
    // The Host line names the port only when it differs from the scheme's default: port 8443 gives
    // "host:8443", while 443 with secure set gives "host".
    const std::string port = r.port == defaultPort ? std::string() : ":" + std::to_string(r.port);
    // A POST without a body still announces Content-Length: 0, so the receiver need not guess
    // whether one follows.
    const bool sendsLength = !r.body.empty() || r.verb == "POST";
    const std::string length = sendsLength ? std::to_string(r.body.size()) : std::string();

    constexpr std::string_view kUserAgentLine = "\r\nUser-Agent: ";
    constexpr std::string_view kFixedLines = "\r\nAccept: */*\r\nConnection: close\r\n";
    constexpr std::string_view kType = "Content-Type: application/json\r\n";
    constexpr std::string_view kBearer = "Authorization: Bearer ";
    constexpr std::string_view kCookie = "\r\nCookie: sysauth_http=";
    const std::string_view userAgent = kUserAgent;

    // Sized up front: the string never reallocates, so no copy of the token is left behind.
    size_t size = r.verb.size() + 1 + r.path.size() + std::strlen(" HTTP/1.1\r\nHost: ") + r.host.size() + port.size() +
                  kUserAgentLine.size() + userAgent.size() + kFixedLines.size() + 2;
    if (!r.body.empty()) size += kType.size();
    if (sendsLength) size += std::strlen("Content-Length: \r\n") + length.size();
    if (!r.token.empty()) size += kBearer.size() + kCookie.size() + 2 * r.token.size() + 2;

    std::string head;
    head.reserve(size);
    head.append(r.verb).append(" ").append(r.path).append(" HTTP/1.1\r\nHost: ").append(r.host).append(port);
    head.append(kUserAgentLine).append(userAgent).append(kFixedLines);
    if (!r.body.empty()) head.append(kType);
    if (sendsLength) head.append("Content-Length: ").append(length).append("\r\n");
    if (!r.token.empty()) head.append(kBearer).append(r.token).append(kCookie).append(r.token).append("\r\n");
    head.append("\r\n");
    return head;
}

HttpAnswerReader::HttpAnswerReader(size_t maxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}

HttpAnswerReader::~HttpAnswerReader() { secureWipe(line_); }

HttpAnswerReader::Step HttpAnswerReader::step() const {
    if (phase_ == Phase::Done) return Step::Done;
    if (phase_ == Phase::Failed) return Step::Failed;
    return Step::More;
}

HttpAnswerReader::Step HttpAnswerReader::fail(Failure failure) {
    phase_ = Phase::Failed;
    failure_ = failure;
    return Step::Failed;
}

HttpAnswerReader::Step HttpAnswerReader::finish() {
    phase_ = Phase::Done;
    secureWipe(line_);
    return Step::Done;
}

std::string HttpAnswerReader::takeBody() { return phase_ == Phase::Done ? body_.take() : std::string(); }

// Each pass consumes what the current phase can use, so one call may cross from head to body or
// over several chunks. Results of the inner calls can be dropped because a failure is kept in
// phase_, which ends the loop. Bytes after the answer's end stay unread.
HttpAnswerReader::Step HttpAnswerReader::feed(const char* bytes, size_t size) {
    const char* const end = bytes + size;
    while (bytes < end && step() == Step::More) {
        const size_t available = size_t(end - bytes);
        switch (phase_) {
            case Phase::LengthBody:
            case Phase::ChunkData: {
                // Never past the current part: with 10 bytes remaining and 50 available, 10 go to
                // the body and the other 40 meet the next phase.
                const size_t n = size_t(std::min<uint64_t>(remaining_, available));
                if (!body_.append(bytes, n)) return fail(Failure::OutOfMemory);
                bytes += n;
                countPart(n);
                break;
            }
            case Phase::CloseBody:
                appendBody(bytes, available);
                bytes = end;
                break;
            default:
                if (takeLine(bytes, end)) onLine();
                break;
        }
    }
    return step();
}

// Offers room for receiving straight into the body. An empty span means the bytes must go through
// feed(): the phase reads lines, the bound is reached or memory ran out. Asking for room changes
// no phase, so failed memory is reported only when feed() hits it too.
std::span<char> HttpAnswerReader::bodyRoom(size_t most) {
    size_t n = 0;
    switch (phase_) {
        case Phase::LengthBody:
        case Phase::ChunkData: n = size_t(std::min<uint64_t>(remaining_, most)); break;
        // Of unknown length: room grows with what has arrived, so a short answer never zero-fills
        // the transport's whole step; never beyond the bound (a byte past it goes through feed()
        // and fails there).
        case Phase::CloseBody:
            // With most at 65536 and 20000 body bytes present, the room is the larger of
            // kFirstCloseRoom and 20000, cut to 65536 and to what the bound leaves. The
            // subtraction cannot wrap, as the body never exceeds maxBodyBytes_.
            n = std::min({most, std::max(kFirstCloseRoom, body_.size()), maxBodyBytes_ - body_.size()});
            break;
        default: break;
    }
    char* room = n == 0 ? nullptr : body_.room(n);
    roomSize_ = room ? n : 0;
    return room ? std::span<char>(room, n) : std::span<char>();
}

HttpAnswerReader::Step HttpAnswerReader::bodyReceived(size_t n) {
    // The offered room is used up by one call: a count above it is cut down, and a second call
    // without a new bodyRoom() adds nothing.
    n = std::min(n, std::exchange(roomSize_, 0));
    body_.written(n);
    if (phase_ == Phase::LengthBody || phase_ == Phase::ChunkData) countPart(n);
    return step();
}

// Shared by both ways in which body bytes arrive. A finished Content-Length body completes the
// answer, whereas a finished chunk must still be followed by its own line end. Callers pass at
// most remaining_, or the subtraction would wrap.
void HttpAnswerReader::countPart(size_t n) {
    remaining_ -= n;
    if (remaining_ != 0) return;
    if (phase_ == Phase::LengthBody) {
        finish();
        return;
    }
    phase_ = Phase::ChunkEnd;
    sectionBytes_ = 0;
}

// A closed connection is the regular end only for a body without other framing. Done and Failed
// stay as they are; any other phase was still waiting for bytes.
HttpAnswerReader::Step HttpAnswerReader::end() {
    if (phase_ == Phase::CloseBody) return finish();
    if (step() != Step::More) return step();
    return fail(Failure::CutShort);
}

// Returns true once line_ holds a whole line without its LF or CRLF. Without a newline the piece
// is kept in line_ and the next feed() continues it, so a line may be split anywhere, even between
// CR and LF.
bool HttpAnswerReader::takeLine(const char*& bytes, const char* end) {
    const char* newline = static_cast<const char*>(std::memchr(bytes, '\n', size_t(end - bytes)));
    const size_t n = size_t((newline ? newline : end) - bytes);
    // Counted over the whole section, not per line, so many short fields meet the same limit as
    // one long line. Interim answers do not reset the count and share it with the final head.
    sectionBytes_ += n + (newline ? 1 : 0);
    if (sectionBytes_ > kMaxHeadBytes) {
        fail(Failure::Malformed);
        return false;
    }
    if (!keepLineBytes(bytes, n)) return false;
    bytes += n + (newline ? 1 : 0);
    if (!newline) return false;
    if (!line_.empty() && line_.back() == '\r') line_.pop_back();
    return true;
}

bool HttpAnswerReader::keepLineBytes(const char* bytes, size_t n) {
    if (line_.size() + n > line_.capacity()) {
        // Grown by hand so the outgrown block, which may hold a cookie, is wiped before it is freed.
        try {
            std::string grown;
            grown.reserve(std::max(line_.size() + n, 2 * line_.capacity()));
            grown.append(line_);
            secureWipe(line_);
            line_.swap(grown);
        } catch (const std::bad_alloc&) {
            fail(Failure::OutOfMemory);
            return false;
        }
    }
    line_.append(bytes, n);
    return true;
}

HttpAnswerReader::Step HttpAnswerReader::onLine() {
    // The view points into line_, so line_ may be cleared only after the handler is done with it.
    const std::string_view line = line_;
    Step result = Step::More;
    switch (phase_) {
        case Phase::StatusLine: result = onStatusLine(line); break;
        case Phase::Fields: result = line.empty() ? onHeadEnd() : onField(line); break;
        case Phase::ChunkSize: result = onChunkSize(line); break;
        case Phase::ChunkEnd:
            if (!line.empty()) return fail(Failure::Malformed);
            phase_ = Phase::ChunkSize;
            sectionBytes_ = 0;
            break;
        case Phase::Trailers: {
            if (line.empty()) return finish();
            std::string_view name, value;
            if (!splitField(line, name, value)) return fail(Failure::Malformed);
            break;
        }
        default: break;
    }
    line_.clear();
    return result;
}

HttpAnswerReader::Step HttpAnswerReader::onStatusLine(std::string_view line) {
    // HTTP/1.x NNN[ reason]
    const auto digit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
    // In "HTTP/1.1 200 OK" index 7 is the minor version, 8 the space and 9 to 11 the code. The
    // reason may be absent, so 12 characters are enough, but a thirteenth must be a space: "2000"
    // is refused.
    if (!line.starts_with("HTTP/1.") || !digit(7) || line.size() < 12 || line[8] != ' ' || !digit(9) || !digit(10) ||
        !digit(11) || (line.size() > 12 && line[12] != ' '))
        return fail(Failure::Malformed);
    headStatus_ = (line[9] - '0') * 100 + (line[10] - '0') * 10 + (line[11] - '0');
    if (headStatus_ < 100 || headStatus_ > 599) return fail(Failure::Malformed);
    phase_ = Phase::Fields;
    return Step::More;
}

HttpAnswerReader::Step HttpAnswerReader::onField(std::string_view line) {
    std::string_view name, value;
    if (!splitField(line, name, value)) return fail(Failure::Malformed);  // a folded line starts with a space
    if (sameName(name, "Content-Length")) {
        if (!readLength(value, hasLength_, length_)) return fail(Failure::Malformed);
    } else if (sameName(name, "Transfer-Encoding")) {
        // Each Transfer-Encoding line overwrites chunked_, so the last coding of the last line
        // decides. Fields other than these two are checked for form only.
        const std::string_view coding = lastCoding(value);
        if (coding.empty()) return fail(Failure::Malformed);
        hasTransferCoding_ = true;
        chunked_ = sameName(coding, "chunked");
    }
    return Step::More;
}

// Picks the body's framing, and the order of the tests matters: statuses that carry no body end
// the answer whatever their fields say, and a transfer coding takes precedence over
// Content-Length.
HttpAnswerReader::Step HttpAnswerReader::onHeadEnd() {
    if (headStatus_ < 200 && headStatus_ != 101) {
        // An interim answer: the real one follows.
        phase_ = Phase::StatusLine;
        // Framing fields of the interim head must not leak into the final one, where an old length
        // would clash with the new one in readLength.
        hasLength_ = hasTransferCoding_ = chunked_ = false;
        length_ = 0;
        return Step::More;
    }
    status_ = headStatus_;
    secureWipe(line_);
    if (status_ < 200 || status_ == 204 || status_ == 304) return finish();
    if (hasTransferCoding_) {
        // A coding other than chunked last leaves the connection's end as the only frame.
        phase_ = chunked_ ? Phase::ChunkSize : Phase::CloseBody;
        sectionBytes_ = 0;
        return Step::More;
    }
    if (!hasLength_) {
        phase_ = Phase::CloseBody;
        return Step::More;
    }
    // Compared as 64-bit numbers before the conversion to size_t, so a saturated length is refused
    // here rather than shortened.
    if (length_ > maxBodyBytes_) return fail(Failure::TooLarge);
    // An empty body is complete at once. Waiting for bytes that never come would let end() report
    // it as cut short.
    if (length_ == 0) return finish();
    if (!body_.reserve(size_t(length_))) return fail(Failure::OutOfMemory);
    remaining_ = length_;
    phase_ = Phase::LengthBody;
    return Step::More;
}

// Reads the hexadecimal size and ignores any extension after a semicolon: "1A;x=1" gives 26. A
// size of 0 marks the last chunk, after which only trailer lines follow.
HttpAnswerReader::Step HttpAnswerReader::onChunkSize(std::string_view line) {
    uint64_t size = 0;
    size_t i = 0;
    for (; i < line.size() && hexValue(line[i]) >= 0; ++i) {
        // Checked before each shift: a value above the maximum shifted right by 4 would lose its
        // top digit and pass as a small chunk.
        if (size > (std::numeric_limits<uint64_t>::max() >> 4)) return fail(Failure::Malformed);
        size = size << 4 | uint64_t(hexValue(line[i]));
    }
    if (i == 0) return fail(Failure::Malformed);
    const std::string_view rest = trimmed(line.substr(i));
    if (!rest.empty() && rest[0] != ';') return fail(Failure::Malformed);
    sectionBytes_ = 0;
    if (size == 0) {
        phase_ = Phase::Trailers;
        return Step::More;
    }
    // The bound covers all chunks together. Subtracting the body so far, instead of adding size to
    // it, keeps a huge size from wrapping: with a bound of 100 and 90 bytes present, 11 more fail.
    if (size > maxBodyBytes_ - body_.size()) return fail(Failure::TooLarge);
    if (!body_.reserve(size_t(size))) return fail(Failure::OutOfMemory);
    remaining_ = size;
    phase_ = Phase::ChunkData;
    return Step::More;
}

// Serves bodies that end with the connection, where no length was announced and the bound can only
// be checked as bytes arrive. An oversized piece is refused whole.
HttpAnswerReader::Step HttpAnswerReader::appendBody(const char* bytes, size_t n) {
    if (n > maxBodyBytes_ - body_.size()) return fail(Failure::TooLarge);
    if (!body_.append(bytes, n)) return fail(Failure::OutOfMemory);
    return Step::More;
}
