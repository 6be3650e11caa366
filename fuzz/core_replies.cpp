// The core's replies with any content: its configuration (GET /configs), its version (GET
// /version) and its connection snapshots (GET /connections and the stream). Reading gives a record
// or an error, never a crash, and a record read is written and read back unchanged.

#include "app/engine/replies/clashcoreconfig.h"
#include "app/engine/replies/clashcoreversion.h"
#include "app/engine/replies/connect.h"
#include "app/engine/replies/connectfastread.h"

#include <cstdio>
#include <cstdlib>

using namespace vorta;
using Json = nlohmann::json;

namespace {

template <typename Record>
void roundTrip(const Result<Record> &record, const char *what)
{
    if (!record)
        return;
    const Json written = Json::parse(record->toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
    const Result<Record> again = Record::fromJson(written);
    if (!again || !(*again == *record)) {
        std::fprintf(stderr, "%s changes when written and read back\n", what);
        std::abort();
    }
}

// The stream's fast reader answers only where the general reader gives the same snapshot.
void sameAsTheGeneralReader(QByteArrayView text)
{
    const auto fast = readConnectMessageFast(text);
    // A stream's reader keeps its buffers from one input to the next; it must answer the same,
    // for outside text and for text in its own padded buffer.
    static ConnectFastReader reader;
    const bool valid = QUtf8StringView(text.data(), text.size()).isValidUtf8();
    if (reader.read(text) != fast || (valid && reader.read(reader.encode(QString::fromUtf8(text))) != fast)) {
        std::fprintf(stderr, "the stream's kept reader differs from a fresh one\n");
        std::abort();
    }
    if (!fast)
        return;
    const Json document = Json::parse(text.begin(), text.end(), nullptr, false);
    bool same = !document.is_discarded();
    if (same && !document.is_object()) {
        same = !fast->has_value();
    } else if (same) {
        const Result<Connect> general = Connect::fromJson(document);
        same = general && fast->has_value() && **fast == *general;
    }
    if (!same) {
        std::fprintf(stderr, "the fast reader of the connections stream differs from the general reader\n");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArrayView text(bytes, qsizetype(size));
    roundTrip(Connect::fromText(text), "connection snapshot");
    (void)Connect::fromMessage(text);
    sameAsTheGeneralReader(text);

    const Json json = Json::parse(bytes, bytes + size, nullptr, false);
    if (json.is_discarded())
        return 0;
    roundTrip(ClashCoreConfig::fromJson(json), "core configuration");
    roundTrip(ClashCoreVersion::fromJson(json), "core version");
    return 0;
}
