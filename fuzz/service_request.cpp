// The HTTP request reader fed with any bytes, whole and cut at any point, with the privileged
// service's rules and with the strict, chunk-decoding rules of the account stand-in's kind: it
// answers complete, incomplete or failed, never reads past its limits, and a request that is
// complete in full is never refused while only part of it has arrived.

#include "helper/httpmessage.h"

#include <cstdio>
#include <cstdlib>

using vorta::http::ReaderPolicy;
using vorta::http::Request;
using vorta::http::RequestReader;

namespace {
void fail(const char *why)
{
    std::fprintf(stderr, "%s\n", why);
    std::abort();
}

void check(const QByteArray &whole, qsizetype cut, const ReaderPolicy &policy, bool service)
{
    RequestReader reader(policy);
    QByteArray buffer = whole;
    Request request;
    const auto result = reader.read(buffer, request);
    if (result == RequestReader::Result::Failed) {
        if (reader.error().status < 400 || reader.error().status > 599)
            fail("a refusal without an error status");
        if (service && vorta::service::refusalMessage(reader.error()).isEmpty())
            fail("a refusal without a message");
        return;
    }
    if (result == RequestReader::Result::NeedMore)
        return;

    if (request.method.isEmpty() || !request.path.startsWith('/') || request.path.contains('?'))
        fail("a complete request without method or path");
    if (request.body.size() > policy.maxBodyBytes)
        fail("a body over the limit");
    if (!whole.endsWith(buffer) || buffer.size() >= whole.size())
        fail("the request's bytes were not taken from the front");
    if (policy.chunked == ReaderPolicy::Chunked::Refuse &&
        request.body.size() != request.header("content-length").toLongLong())
        fail("a body that is not Content-Length long");

    // The same bytes as they may arrive: the first part on its own.
    RequestReader early(policy);
    QByteArray prefix = whole.left(cut);
    Request partial;
    if (early.read(prefix, partial) == RequestReader::Result::Failed)
        fail("a prefix of a good request was refused");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray whole(reinterpret_cast<const char *>(bytes + 1), qsizetype(size - 1));
    const qsizetype cut = qsizetype(bytes[0]) * whole.size() / 256;
    check(whole, cut, vorta::service::kRequestPolicy, true);
    check(whole, cut, ReaderPolicy{4 * 1024, 8 * 1024, ReaderPolicy::Chunked::Decode, true}, false);
    return 0;
}
