// The portable half of a transport that speaks HTTP/1.1 over its own socket: the request head it
// sends and a reader for the answer, fed bytes in whatever pieces the socket hands over.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "net/answer_buffer.h"
#include "net/transport.h"

// The request head for one exchange; "" when a field would change the head's shape
// (CR, LF or NUL in verb, path, host or token; a verb that is not a token; a path not starting
// with '/' or holding a space or tab).
std::string httpRequestHead(const HttpRequest& request);

// Reads one HTTP/1.1 answer from bytes fed to it as they arrive.
class HttpAnswerReader {
public:
    enum class Step { More, Done, Failed };
    enum class Failure { None, Malformed, TooLarge, OutOfMemory, CutShort };

    // A head, each trailer section and each chunk-size line stay within this.
    static constexpr size_t kMaxHeadBytes = 64 * 1024;
    // The first room offered for a body that ends with the connection.
    static constexpr size_t kFirstCloseRoom = 64 * 1024;

    explicit HttpAnswerReader(size_t maxBodyBytes);
    HttpAnswerReader(const HttpAnswerReader&) = delete;
    HttpAnswerReader& operator=(const HttpAnswerReader&) = delete;
    ~HttpAnswerReader();  // wipes what it kept of the head

    // Room for a body of about `bytes`, made ready before the answer arrives (within the reader's
    // bound); the answer reads the same whatever room was prepared. False when memory ran out.
    bool prepare(size_t bytes) { return body_.prepare(std::min(bytes, maxBodyBytes_)); }
    Step feed(const char* bytes, size_t size);  // after Done or Failed, further bytes change nothing
    // Where the next bytes may be received in place, at most `most` of them, when they are body
    // bytes the reader need not look at; empty otherwise (the head, chunk framing, the end, no
    // memory): feed() those. bodyReceived(n) counts the first n bytes written there.
    std::span<char> bodyRoom(size_t most);
    Step bodyReceived(size_t n);
    Step end();                             // the peer closed the connection
    int status() const { return status_; }  // 0 until the head is read
    Failure failure() const { return failure_; }
    size_t bodySize() const { return body_.size(); }  // body bytes so far (the transport's rate rule)
    std::string takeBody();                           // after Done

private:
    enum class Phase {
        StatusLine,
        Fields,
        LengthBody,
        ChunkSize,
        ChunkData,
        ChunkEnd,
        Trailers,
        CloseBody,
        Done,
        Failed
    };

    Step fail(Failure failure);
    Step finish();
    Step step() const;
    // Collects one line; true with the line in line_ (without CR LF) once its LF has arrived.
    bool takeLine(const char*& bytes, const char* end);
    bool keepLineBytes(const char* bytes, size_t n);
    Step onLine();
    Step onStatusLine(std::string_view line);
    Step onField(std::string_view line);
    Step onHeadEnd();
    Step onChunkSize(std::string_view line);
    Step appendBody(const char* bytes, size_t n);
    void countPart(size_t n);  // n bytes of the length body or of the current chunk

    size_t maxBodyBytes_;
    Phase phase_ = Phase::StatusLine;
    Failure failure_ = Failure::None;
    int status_ = 0;
    int headStatus_ = 0;
    size_t sectionBytes_ = 0;  // bytes of the head or trailer section read so far
    std::string line_;
    bool hasLength_ = false;
    uint64_t length_ = 0;
    bool hasTransferCoding_ = false;
    bool chunked_ = false;
    uint64_t remaining_ = 0;  // of the Content-Length body or of the current chunk
    size_t roomSize_ = 0;     // of the last bodyRoom(), until bodyReceived()
    AnswerBuffer body_;
};
