// The account service's replies with any content: the envelope, then its payload as each of the
// six records (and as a node list). Reading gives a record, no record or a mapping error, never a
// crash, and a record read is written and read back unchanged.

#include "app/account/records/jsonmapper.h"
#include "app/account/records/localuser.h"
#include "app/account/records/loginmode.h"
#include "app/account/records/nodemode.h"
#include "app/account/records/sysconfig.h"
#include "app/account/records/updateversion.h"
#include "app/account/records/user.h"
#include "app/account/envelope.h"

#include <cstdio>
#include <cstdlib>

using namespace vorta;
using Json = nlohmann::ordered_json;

namespace {

template <typename Record>
void readAs(const Json &payload, const char *what)
{
    const Result<std::optional<Record>> record = jsonmapper::read<Record>(payload);
    if (!record) {
        if (record.error().message.isEmpty()) {
            std::fprintf(stderr, "%s: a mapping error without words\n", what);
            std::abort();
        }
        return;
    }
    if (!record.value())
        return;
    const Result<std::optional<Record>> again = jsonmapper::read<Record>(jsonmapper::write(**record));
    if (!again || !again.value() || !(**again == **record)) {
        std::fprintf(stderr, "%s changes when written and read back\n", what);
        std::abort();
    }
}

void readAll(const Json &payload)
{
    readAs<NodeMode>(payload, "NodeMode");
    readAs<User>(payload, "User");
    readAs<LoginMode>(payload, "LoginMode");
    readAs<SysConfig>(payload, "SysConfig");
    readAs<UpdateVersion>(payload, "UpdateVersion");
    readAs<LocalUser>(payload, "LocalUser");
    if (payload.is_array())
        for (const Json &element : payload)
            readAs<NodeMode>(element, "NodeMode in a list");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(bytes), qsizetype(size));
    const auto envelope = readEnvelope(body);
    if (const auto *read = std::get_if<Envelope>(&envelope)) {
        readAll(read->data);
    } else if (std::get<QString>(envelope).isEmpty()) {
        std::fprintf(stderr, "an unreadable envelope without a reason\n");
        std::abort();
    }
    // Stored records ("localUser", "sysconfig") are read from their text directly.
    const Json stored = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!stored.is_discarded())
        readAs<LocalUser>(stored, "stored LocalUser");
    (void)jsonmapper::read<SysConfig>(body);
    return 0;
}
