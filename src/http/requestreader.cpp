/*
 * Turns the front of a receive buffer into one Request. read drops leading blank lines, finds the
 * blank line that ends the head and applies the head limit; readHead splits the request line and
 * passes each header line to readHeaderLine, and checkHeaders vets the result. Then the body is
 * framed by Transfer-Encoding (decoded by readChunked), by Content-Length, or taken as empty.
 * Every refusal goes through fail, which stores the reason in m_error for error(). The buffer is
 * consumed only on Ready, so the caller can append bytes and call read again.
 */
#include "http/requestreader.h"

#include <algorithm>

namespace vorta::http {

namespace {

using Reason = ReadError::Reason;
using Result = RequestReader::Result;

// A chunk-size line is a hex number and perhaps extensions; nobody needs more than this.
constexpr qsizetype kMaxChunkLine = 4096;

bool isTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static const QByteArray marks("!#$%&'*+-.^_`|~");
    return marks.contains(c);
}

bool isToken(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool isDigits(const QByteArray &text)
{
    // Digits only, so "+5" and "-1" fail here even where toLongLong would take them.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isHexDigits(const QByteArray &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

}  // namespace

// Records the refusal for error() and returns Failed, so each check can end with a single return.
Result RequestReader::fail(Reason reason, int status, const QByteArray &header)
{
    m_error = ReadError{reason, status, header};
    return Result::Failed;
}

Result RequestReader::read(QByteArray &buffer, Request &out)
{
    // Cleared on every call, so NeedMore and Ready leave error() at None.
    m_error = {};
    // Blank lines before a request line are allowed, and ignored.
    qsizetype blank = 0;
    // The size check guards the index: a lone trailing CR is left in place for a later call.
    while (buffer.size() >= blank + 2 && buffer[blank] == '\r' && buffer[blank + 1] == '\n')
        blank += 2;
    buffer.remove(0, blank);
    if (buffer.isEmpty())
        return Result::NeedMore;

    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (m_policy.strict) {
        // A bare LF would otherwise leave the request waiting for an end that never comes.
        const qsizetype scanEnd = headEnd < 0 ? buffer.size() : headEnd;
        for (qsizetype i = 0; i < scanEnd; ++i)
            if (buffer[i] == '\n' && (i == 0 || buffer[i - 1] != '\r'))
                return fail(Reason::BadLineEnd, 400);
    }
    // Without its end in sight, the head is at least as long as what came, less a partial "\r\n\r".
    if (headEnd < 0)
        return buffer.size() - 3 > m_policy.maxHeadBytes ? fail(Reason::HeadTooLarge, 431) : Result::NeedMore;
    // headEnd is the head's length without the closing CRLFCRLF.
    if (headEnd > m_policy.maxHeadBytes)
        return fail(Reason::HeadTooLarge, 431);

    Request request;
    if (readHead(buffer.left(headEnd), request) == Result::Failed || checkHeaders(request) == Result::Failed)
        return Result::Failed;

    const qsizetype bodyStart = headEnd + 4;
    qsizetype end = bodyStart;
    // Transfer-Encoding is checked first, so it wins over any Content-Length.
    if (request.hasHeader("transfer-encoding")) {
        if (m_policy.chunked == ReaderPolicy::Chunked::Refuse ||
            request.header("transfer-encoding").trimmed().toLower() != "chunked")
            return fail(Reason::TransferEncodingRefused, 501);
        const Result chunked = readChunked(buffer, bodyStart, request.body, end);
        if (chunked != Result::Ready)
            return chunked;
    } else if (request.hasHeader("content-length")) {
        const QByteArray text = request.header("content-length").trimmed();
        bool ok = isDigits(text);
        // The ok flag from toLongLong also catches digit strings too long for qlonglong.
        const qlonglong length = ok ? text.toLongLong(&ok) : -1;
        if (!ok)
            return fail(Reason::MalformedContentLength, 400);
        // Checked before the body arrives, so an oversized length fails at once.
        if (length > m_policy.maxBodyBytes)
            return fail(Reason::BodyTooLarge, 413);
        if (buffer.size() - bodyStart < length)
            return Result::NeedMore;
        request.body = buffer.mid(bodyStart, qsizetype(length));
        end = bodyStart + qsizetype(length);
    }
    // Only this request's bytes go, leaving a pipelined next request at the front.
    buffer.remove(0, end);
    out = std::move(request);
    return Result::Ready;
}

Result RequestReader::readHead(const QByteArray &head, Request &request)
{
    QList<QByteArray> lines = head.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray &line = lines[i];
        if (!m_policy.strict) {
            // Trimming also drops the CR, so bare LFs and stray blanks pass in tolerant mode.
            line = line.trimmed();
            continue;
        }
        // The last line ends at headEnd and has no CR to chop.
        if (i + 1 < lines.size())
            line.chop(1);  // the CR: every LF has one before it, as read() made sure
        if (line.contains('\r') || line.contains('\0'))
            return fail(Reason::ControlCharacter, 400);
    }

    // A doubled space yields an empty part and four parts, so it is refused.
    const QList<QByteArray> parts = lines.first().split(' ');
    if (parts.size() != 3)
        return fail(Reason::MalformedRequestLine, 400);
    const QByteArray &method = parts[0];
    const QByteArray &target = parts[1];
    const QByteArray &version = parts[2];
    if (m_policy.strict) {
        if (!isToken(method))
            return fail(Reason::MalformedMethod, 400);
        if (!target.startsWith('/'))
            return fail(Reason::TargetNotAbsolute, 400);
        if (version != "HTTP/1.1" && version != "HTTP/1.0")
            return fail(Reason::UnsupportedVersion, version.startsWith("HTTP/") ? 505 : 400);
    } else {
        if (method.isEmpty() || !version.startsWith("HTTP/1."))
            return fail(Reason::MalformedRequestLine, 400);
        if (!target.startsWith('/'))
            return fail(Reason::TargetNotAbsolute, 400);
    }
    request.method = method;
    request.target = target;
    // A tolerant "HTTP/1.2" counts as 1.1 for keepAlive.
    request.http10 = version == "HTTP/1.0";
    // The first '?' splits: "/a?b=1" gives path "/a" and query "b=1", while hasQuery tells "/a?"
    // from "/a".
    const qsizetype question = target.indexOf('?');
    request.hasQuery = question >= 0;
    request.path = request.hasQuery ? target.left(question) : target;
    request.query = request.hasQuery ? target.mid(question + 1) : QByteArray();

    for (qsizetype i = 1; i < lines.size(); ++i)
        if (readHeaderLine(lines[i], request) == Result::Failed)
            return Result::Failed;
    return Result::Ready;
}

Result RequestReader::readHeaderLine(const QByteArray &line, Request &request)
{
    const qsizetype colon = line.indexOf(':');
    // With no colon, colon is -1 and value is the whole line; strict mode then refuses the empty
    // name.
    QByteArray name = colon > 0 ? line.left(colon) : QByteArray();
    QByteArray value = line.mid(colon + 1);
    if (m_policy.strict) {
        // Checked before the name, so a leading blank reports FoldedHeader rather than
        // MalformedHeader.
        if (line.startsWith(' ') || line.startsWith('\t'))
            return fail(Reason::FoldedHeader, 400);
        if (!isToken(name))
            return fail(Reason::MalformedHeader, 400);
        // Trailing blanks are kept: "Bearer " must stay distinguishable from "Bearer".
        qsizetype blanks = 0;
        while (blanks < value.size() && (value[blanks] == ' ' || value[blanks] == '\t'))
            ++blanks;
        value.remove(0, blanks);
    } else {
        if (colon <= 0)
            return fail(Reason::MalformedHeader, 400);
        name = name.trimmed();
        value = value.trimmed();
    }
    // Names are lowered so that lookups by lower-case name find them; values keep their case.
    request.headers.append({name.toLower(), value});
    return Result::Ready;
}

Result RequestReader::checkHeaders(const Request &request)
{
    if (m_policy.strict) {
        // Headers that decide framing or identity must not be ambiguous.
        for (const QByteArray &single : {QByteArray("content-length"), QByteArray("host"), QByteArray("authorization")}) {
            const auto count = std::count_if(request.headers.begin(), request.headers.end(),
                                             [&](const auto &header) { return header.first == single; });
            if (count > 1)
                return fail(Reason::DuplicateHeader, 400, single);
        }
        if (!request.http10 && !request.hasHeader("host"))
            return fail(Reason::MissingHost, 400);
    }
    // Two lengths would let two readers of the same bytes see different requests.
    const QByteArray length = request.header("content-length").trimmed();
    for (const auto &[name, value] : request.headers)
        if (name == "content-length" && value.trimmed() != length)
            return fail(Reason::ConflictingContentLength, 400);
    return Result::Ready;
}

Result RequestReader::readChunked(const QByteArray &buffer, qsizetype from, QByteArray &body, qsizetype &end)
{
    // Each call decodes again from the body's start, so bytes from a failed earlier attempt are
    // dropped.
    body.clear();
    qsizetype pos = from;
    while (true) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        // Without a CRLF, the line is measured to one byte short of the end, leaving room for a
        // half-arrived CRLF, so an overlong partial line fails without waiting.
        if ((lineEnd < 0 ? buffer.size() - 1 : lineEnd) - pos > kMaxChunkLine)
            return fail(Reason::MalformedChunk, 400);
        if (lineEnd < 0)
            return Result::NeedMore;
        QByteArray sizeText = buffer.mid(pos, lineEnd - pos);
        if (const qsizetype semicolon = sizeText.indexOf(';'); semicolon >= 0)
            sizeText.truncate(semicolon);  // chunk extensions are ignored
        sizeText = sizeText.trimmed();
        // Up to 15 hex digits stays below 2^60 and fits qlonglong; isHexDigits rejects "-2".
        bool ok = isHexDigits(sizeText) && sizeText.size() <= 15;
        const qlonglong size = ok ? sizeText.toLongLong(&ok, 16) : -1;
        if (!ok)
            return fail(Reason::MalformedChunk, 400);
        pos = lineEnd + 2;
        if (size == 0)
            break;
        // Subtracting avoids overflow: with a limit of 16 and 9 bytes decoded, a chunk of 9
        // exceeds the 7 left.
        if (size > m_policy.maxBodyBytes - body.size())
            return fail(Reason::BodyTooLarge, 413);
        if (buffer.size() - pos < size + 2)
            return Result::NeedMore;
        // The declared size must be followed exactly by CRLF: size 2 with "hi!" finds "!\r".
        if (buffer.mid(pos + size, 2) != "\r\n")
            return fail(Reason::MalformedChunk, 400);
        body += buffer.mid(pos, size);
        pos += size + 2;
    }
    // Trailer fields, if any, end with an empty line; they are read past, not kept.
    const qsizetype trailerStart = pos;
    while (true) {
        const qsizetype lineEnd = buffer.indexOf("\r\n", pos);
        // Trailers share the head limit, counted from the first trailer byte.
        if ((lineEnd < 0 ? buffer.size() - 1 : lineEnd) - trailerStart > m_policy.maxHeadBytes)
            return fail(Reason::HeadTooLarge, 431);
        if (lineEnd < 0)
            return Result::NeedMore;
        if (lineEnd == pos) {
            end = pos + 2;
            return Result::Ready;
        }
        pos = lineEnd + 2;
    }
}

}  // namespace vorta::http
