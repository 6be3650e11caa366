#pragma once
// Reads HTTP/1.x requests from the bytes a connection has received so far, one at a time, within
// the limits its server sets. A request that is not whole yet asks for more bytes; one that breaks
// the rules or the limits is refused with a reason and the status to answer it with, which the
// server words in its own way.

#include "http/request.h"

#include <limits>

namespace vorta::http {

struct ReaderPolicy {
    // What the server does with a body sent in chunks.
    enum class Chunked { Refuse, Decode };

    qsizetype maxHeadBytes = 16 * 1024;
    qsizetype maxBodyBytes = 64 * 1024;  // for chunked bodies, the decoded size
    Chunked chunked = Chunked::Refuse;
    // Strict: lines end in CRLF only; no control characters in the head; the method and header
    // names are tokens; no folded header lines; Host, Content-Length and Authorization at most
    // once; Host required on HTTP/1.1; only HTTP/1.0 and 1.1. Header values keep their trailing
    // blanks, as sent. Tolerant: lines are trimmed, any HTTP/1.x is read, and only a
    // Content-Length sent twice with different values is refused.
    bool strict = false;

    static constexpr qsizetype kNoLimit = std::numeric_limits<qsizetype>::max();
};

struct ReadError {
    enum class Reason {
        None,
        HeadTooLarge,              // 431
        BadLineEnd,                // 400, strict: a bare LF
        ControlCharacter,          // 400, strict: a stray CR or NUL in the head
        MalformedRequestLine,      // 400
        MalformedMethod,           // 400, strict
        TargetNotAbsolute,         // 400
        UnsupportedVersion,        // 505 (400 when it is not HTTP at all), strict
        FoldedHeader,              // 400, strict
        MalformedHeader,           // 400
        DuplicateHeader,           // 400, strict: `header` names it
        ConflictingContentLength,  // 400
        MissingHost,               // 400, strict
        TransferEncodingRefused,   // 501: chunked bodies refused, or a coding other than chunked
        MalformedContentLength,    // 400
        BodyTooLarge,              // 413
        MalformedChunk,            // 400
    };
    Reason reason = Reason::None;
    int status = 0;
    QByteArray header;  // the header a DuplicateHeader reason is about
};

class RequestReader {
public:
    enum class Result { NeedMore, Ready, Failed };

    explicit RequestReader(ReaderPolicy policy = {}) : m_policy(policy) {}

    // Looks at the front of buffer. On Ready the request is moved to out and its bytes are
    // removed from buffer (with any blank lines before it); otherwise buffer is left as it is,
    // apart from such blank lines.
    Result read(QByteArray &buffer, Request &out);

    const ReadError &error() const { return m_error; }
    const ReaderPolicy &policy() const { return m_policy; }

private:
    Result fail(ReadError::Reason reason, int status, const QByteArray &header = {});
    Result readHead(const QByteArray &head, Request &request);
    Result readHeaderLine(const QByteArray &line, Request &request);
    Result checkHeaders(const Request &request);
    // Decodes the chunked body starting at `from`; sets `end` past its last byte once it is whole.
    Result readChunked(const QByteArray &buffer, qsizetype from, QByteArray &body, qsizetype &end);

    ReaderPolicy m_policy;
    ReadError m_error;
};

}  // namespace vorta::http
