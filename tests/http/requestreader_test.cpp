// The HTTP/1.x reader shared by the privileged service and the stand-ins: what it reads, what it
// refuses under each server's rules, and that bytes arriving in pieces read the same as whole.

#include "http/requestreader.h"
#include "http/response.h"

#include <gtest/gtest.h>

namespace vorta::http {
namespace {

using Result = RequestReader::Result;
using Reason = ReadError::Reason;

// Small limits, so the cases stay short.
constexpr ReaderPolicy kTolerant{64, 16, ReaderPolicy::Chunked::Refuse, false};
// Same limits as kTolerant (64-byte head, 16-byte body, in field order) but decodes chunked
// bodies.
constexpr ReaderPolicy kChunked{64, 16, ReaderPolicy::Chunked::Decode, false};
// Strict rules with chunked bodies refused.
constexpr ReaderPolicy kStrict{64, 16, ReaderPolicy::Chunked::Refuse, true};

// One input fed whole. status and reason are checked only for Failed, body only for Ready; the
// defaults let Ready and NeedMore cases leave them out.
struct Case {
    const char *name;
    ReaderPolicy policy;
    QByteArray bytes;
    Result result;
    int status = 0;                  // of a refusal
    Reason reason = Reason::None;    // of a refusal
    // Defaults to empty, so a Ready case with no body expects an empty one.
    QByteArray body = {};            // of a request read
};

const std::vector<Case> &cases()
{
    // Built once and shared by both table tests; the piecewise test uses only the Ready cases.
    static const std::vector<Case> all = {
        {"plain", kTolerant, "GET /a?b=1 HTTP/1.1\r\n\r\n", Result::Ready},
        {"blank lines before", kTolerant, "\r\n\r\nGET / HTTP/1.0\r\n\r\n", Result::Ready},
        {"length", kTolerant, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", Result::Ready, 0, Reason::None, "hello"},
        {"same length twice", kTolerant, "POST / HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nhi",
         Result::Ready, 0, Reason::None, "hi"},
        {"tolerant trims", kTolerant, "GET / HTTP/1.1 \r\n  Host :  x  \r\n\r\n", Result::Ready},
        {"waits for the body", kTolerant, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel", Result::NeedMore},
        {"waits for the head", kTolerant, "GET / HTTP/1.1\r\nHost: x\r\n", Result::NeedMore},

        {"head too large, ended", kTolerant, "GET / HTTP/1.1\r\nX: " + QByteArray(60, 'a') + "\r\n\r\n", Result::Failed,
         431, Reason::HeadTooLarge},
        {"head too large, unended", kTolerant, "GET / HTTP/1.1\r\nX: " + QByteArray(60, 'a'), Result::Failed, 431,
         Reason::HeadTooLarge},
        {"body too large before it arrives", kTolerant, "POST / HTTP/1.1\r\nContent-Length: 17\r\n\r\n", Result::Failed,
         413, Reason::BodyTooLarge},
        {"signed length", kTolerant, "POST / HTTP/1.1\r\nContent-Length: +5\r\n\r\nhello", Result::Failed, 400,
         Reason::MalformedContentLength},
        {"negative length", kTolerant, "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Result::Failed, 400,
         Reason::MalformedContentLength},
        {"two lengths", kTolerant, "POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\nhi!", Result::Failed,
         400, Reason::ConflictingContentLength},
        {"not http", kTolerant, "this is not http\r\n\r\n", Result::Failed, 400, Reason::MalformedRequestLine},
        {"http/2", kTolerant, "GET / HTTP/2.0\r\n\r\n", Result::Failed, 400, Reason::MalformedRequestLine},
        {"absolute form", kTolerant, "GET http://x/ HTTP/1.1\r\n\r\n", Result::Failed, 400, Reason::TargetNotAbsolute},
        {"header without colon", kTolerant, "GET / HTTP/1.1\r\nHost x\r\n\r\n", Result::Failed, 400,
         Reason::MalformedHeader},
        {"chunked refused", kTolerant, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", Result::Failed,
         501, Reason::TransferEncodingRefused},

        {"chunked", kChunked, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nWiki\r\n5;x=1\r\npedia\r\n0\r\n\r\n",
         Result::Ready, 0, Reason::None, "Wikipedia"},
        {"chunked with trailer", kChunked, "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\nX: y\r\n\r\n",
         Result::Ready, 0, Reason::None, "0123456789"},
        {"chunked wins over length", kChunked,
         "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n0\r\n\r\n", Result::Ready, 0,
         Reason::None, "hi"},
        {"chunked waits for the last chunk", kChunked, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi\r\n",
         Result::NeedMore},
        {"chunked over the limit", kChunked,
         "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n9\r\n123456789\r\n9\r\n", Result::Failed, 413,
         Reason::BodyTooLarge},
        {"chunk size not hex", kChunked, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", Result::Failed, 400,
         Reason::MalformedChunk},
        {"chunk size negative", kChunked, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n-2\r\nhi\r\n", Result::Failed,
         400, Reason::MalformedChunk},
        {"chunk longer than its size", kChunked, "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nhi!\r\n",
         Result::Failed, 400, Reason::MalformedChunk},
        {"other coding", kChunked, "POST / HTTP/1.1\r\nTransfer-Encoding: gzip\r\n\r\n", Result::Failed, 501,
         Reason::TransferEncodingRefused},

        {"strict", kStrict, "GET / HTTP/1.1\r\nHost: x\r\n\r\n", Result::Ready},
        {"strict 1.0 without host", kStrict, "GET / HTTP/1.0\r\n\r\n", Result::Ready},
        {"bare LF", kStrict, "GET / HTTP/1.1\nHost: x\n\n", Result::Failed, 400, Reason::BadLineEnd},
        {"stray CR", kStrict, "GET / HTTP/1.1\r\nHost: x\ry\r\n\r\n", Result::Failed, 400, Reason::ControlCharacter},
        {"NUL", kStrict, QByteArray("GET / HTTP/1.1\r\nHost: x\0\r\n\r\n", 29), Result::Failed, 400,
         Reason::ControlCharacter},
        {"method not a token", kStrict, "G(T / HTTP/1.1\r\nHost: x\r\n\r\n", Result::Failed, 400, Reason::MalformedMethod},
        {"no host", kStrict, "GET / HTTP/1.1\r\n\r\n", Result::Failed, 400, Reason::MissingHost},
        {"http/2 strict", kStrict, "GET / HTTP/2.0\r\nHost: x\r\n\r\n", Result::Failed, 505, Reason::UnsupportedVersion},
        {"no version", kStrict, "GET / FTP\r\nHost: x\r\n\r\n", Result::Failed, 400, Reason::UnsupportedVersion},
        {"folded", kStrict, "GET / HTTP/1.1\r\nHost: x\r\n y\r\n\r\n", Result::Failed, 400, Reason::FoldedHeader},
        {"space in a name", kStrict, "GET / HTTP/1.1\r\nHost : x\r\n\r\n", Result::Failed, 400, Reason::MalformedHeader},
        {"two hosts", kStrict, "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", Result::Failed, 400,
         Reason::DuplicateHeader},
    };
    return all;
}

TEST(RequestReader, ReadsOrRefusesEachCase)
{
    for (const Case &c : cases()) {
        // Puts the case name into any failure message.
        SCOPED_TRACE(c.name);
        // A fresh reader per case, so no error state carries over.
        RequestReader reader(c.policy);
        QByteArray buffer = c.bytes;
        Request request;
        // ASSERT returns from the whole test, so cases after a mismatch are not run.
        ASSERT_EQ(reader.read(buffer, request), c.result);
        if (c.result == Result::Failed) {
            EXPECT_EQ(reader.error().status, c.status);
            EXPECT_EQ(reader.error().reason, c.reason);
        }
        if (c.result == Result::Ready) {
            EXPECT_EQ(request.body, c.body);
            // Ready must consume every byte, leading blank lines included; any leftover is
            // printed.
            EXPECT_TRUE(buffer.isEmpty()) << buffer.constData();
        }
    }
}

// Servers read what has come so far, again and again: a request arriving one byte at a time
// waits until its last byte and then reads exactly as it does whole.
TEST(RequestReader, BytesInPiecesReadAsWhole)
{
    for (const Case &c : cases()) {
        if (c.result != Result::Ready)
            continue;
        SCOPED_TRACE(c.name);
        RequestReader reader(c.policy);
        QByteArray buffer;
        Request request;
        // Every strict prefix must ask for more, so no limit or syntax check may refuse an
        // unfinished request. The buffer grows with += because read removes leading blank lines
        // from it.
        for (qsizetype i = 0; i + 1 < c.bytes.size(); ++i) {
            buffer += c.bytes[i];
            ASSERT_EQ(reader.read(buffer, request), Result::NeedMore) << "after " << i + 1 << " bytes";
        }
        // The final byte completes the request.
        buffer += c.bytes.back();
        ASSERT_EQ(reader.read(buffer, request), Result::Ready);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST(RequestReader, TakesPipelinedRequestsOneByOne)
{
    // A 1024-byte head limit leaves room for the three heads; the body limit stays 16.
    RequestReader reader(ReaderPolicy{1024, 16, ReaderPolicy::Chunked::Decode, false});
    // Three whole requests and the start of a fourth, read in turn from one buffer.
    QByteArray buffer = "POST /one?x=%41 HTTP/1.1\r\nContent-Length: 2\r\n\r\nab"
                        "POST /two HTTP/1.1\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n1\r\nc\r\n0\r\n\r\n"
                        "GET /three HTTP/1.0\r\nConnection: keep-alive\r\n\r\n"
                        "GET /fo";
    Request request;
    ASSERT_EQ(reader.read(buffer, request), Result::Ready);
    EXPECT_EQ(request.path, "/one");
    // The query stays percent-encoded, as sent.
    EXPECT_EQ(request.query, "x=%41");
    EXPECT_TRUE(request.hasQuery);
    EXPECT_EQ(request.body, "ab");
    // HTTP/1.1 without a Connection header stays open.
    EXPECT_TRUE(request.keepAlive());

    ASSERT_EQ(reader.read(buffer, request), Result::Ready);
    EXPECT_EQ(request.target, "/two");
    EXPECT_FALSE(request.hasQuery);
    EXPECT_EQ(request.body, "c");
    // Connection: close overrides the 1.1 default.
    EXPECT_FALSE(request.keepAlive());

    ASSERT_EQ(reader.read(buffer, request), Result::Ready);
    EXPECT_EQ(request.method, "GET");
    EXPECT_TRUE(request.http10);
    // HTTP/1.0 stays open only because it sends keep-alive.
    EXPECT_TRUE(request.keepAlive());

    EXPECT_EQ(reader.read(buffer, request), Result::NeedMore);
    // NeedMore leaves the partial request untouched for the next call.
    EXPECT_EQ(buffer, "GET /fo");
}

TEST(RequestReader, HeaderValuesAsEachServerWantsThem)
{
    // A trailing blank after "Bearer", and X-A sent twice under names that differ only in case.
    const QByteArray bytes = "GET / HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer \r\nX-A: 1\r\nx-a: 2\r\n\r\n";
    Request request;
    QByteArray buffer = bytes;
    // Strict strips only leading blanks from values.
    ASSERT_EQ(RequestReader(kStrict).read(buffer, request), Result::Ready);
    EXPECT_EQ(request.header("authorization"), "Bearer ");  // as sent: a recording peer tells it from "Bearer"
    // Both names are stored as "x-a" and header returns the first; strict mode allows this repeat
    // because only three names are checked.
    EXPECT_EQ(request.header("x-a"), "1");                   // the first of several
    EXPECT_FALSE(request.hasHeader("x-b"));

    buffer = bytes;
    ASSERT_EQ(RequestReader(kTolerant).read(buffer, request), Result::Ready);
    // Tolerant mode trims both ends, so the trailing blank is lost.
    EXPECT_EQ(request.header("authorization"), "Bearer");
}

TEST(Response, WireForm)
{
    struct WireCase {
        const char *name;
        Response response;
        Framing framing;
        QByteArray expected;
    };
    // Covers closing versus kept-open framing, HEAD keeping the length without the body, 204
    // dropping both, and the generic phrase with Content-Length 0.
    const std::vector<WireCase> wireCases = {
        {"closing", {200, "application/json", {{"Allow", "POST"}}, "{}"}, {},
         "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nAllow: POST\r\nContent-Length: 2\r\n"
         "Connection: close\r\n\r\n{}"},
        {"kept open", {404, {}, {}, "no"}, {.keepAlive = true},
         "HTTP/1.1 404 Not Found\r\nContent-Length: 2\r\n\r\nno"},
        {"head", {200, "text/plain", {}, "abc"}, {.keepAlive = true, .headOnly = true},
         "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 3\r\n\r\n"},
        {"no content has no body", {204, {}, {}, "ignored"}, {.keepAlive = true}, "HTTP/1.1 204 No Content\r\n\r\n"},
        {"unknown status", {299, {}, {}, {}}, {.keepAlive = true}, "HTTP/1.1 299 Status\r\nContent-Length: 0\r\n\r\n"},
    };
    // EXPECT rather than ASSERT, so every wire case runs.
    for (const WireCase &c : wireCases)
        EXPECT_EQ(serialize(c.response, c.framing), c.expected) << c.name;
}

}  // namespace
}  // namespace vorta::http
