// The privileged service's HTTP request parser fed with any bytes, whole and cut at any point: it
// answers complete, incomplete or failed, never reads past its limits, and a request that is
// complete in full is never refused while only part of it has arrived.

#include "helper/httprequestparser.h"

#include <cstdio>
#include <cstdlib>

using vorta::service::HttpRequestParser;

namespace {
void fail(const char *why)
{
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray whole(reinterpret_cast<const char *>(bytes + 1), qsizetype(size - 1));
    HttpRequestParser parser;
    const auto state = parser.parse(whole);
    if (state == HttpRequestParser::State::Failed) {
        if (parser.errorStatus() < 400 || parser.errorStatus() > 599 || parser.errorMessage().isEmpty())
            fail("a refusal without an error status and message");
        return 0;
    }
    if (state == HttpRequestParser::State::Incomplete)
        return 0;

    const auto &request = parser.request();
    if (request.method.isEmpty() || !request.path.startsWith('/') || request.path.contains('?'))
        fail("a complete request without method or path");
    if (request.body.size() > HttpRequestParser::kMaxBodyBytes)
        fail("a body over the limit");
    const QByteArray length = request.headers.value("content-length", "0");
    if (request.body.size() != length.toLongLong())
        fail("a body that is not Content-Length long");

    // The same bytes as they may arrive: the first part on its own.
    const qsizetype cut = qsizetype(bytes[0]) * whole.size() / 256;
    HttpRequestParser early;
    if (early.parse(whole.left(cut)) == HttpRequestParser::State::Failed)
        fail("a prefix of a good request was refused");
    return 0;
}
