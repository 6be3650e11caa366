/*
 * Reads connection snapshots with simdjson's DOM parser and declines anything the nlohmann reader
 * might answer differently. snapshotOf parses the text and walks it through connectionOf,
 * metadataOf and speedOf. Each helper throws NotTaken on a wrong type, and bit masks checked after
 * each object's loop turn a missing required key into NotTaken too. snapshotOf maps NotTaken, a
 * parse error and a failed allocation alike to an empty result, which sends the caller to the
 * general reader.
 */
#include "app/engine/replies/connectfastread.h"

#include <QStringEncoder>
#include <cstring>
#include <limits>
#include <memory>
#include <simdjson.h>
#include <string_view>

namespace vorta {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using simdjson::dom::object;

// Anything the general reader would answer differently (a missing key, a wrong type).
struct NotTaken {};

// Only integers are accepted. A signed value is taken as is, and an unsigned one only up to
// qint64's maximum, so 2^63 and any floating-point number such as 1.0 are declined.
qint64 integer(element value)
{
    if (value.type() == element_type::INT64)
        return value.get_int64().value_unsafe();
    if (value.type() == element_type::UINT64) {
        const uint64_t number = value.get_uint64().value_unsafe();
        if (number <= static_cast<uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(number);
    }
    throw NotTaken{};
}

QString text(element value)
{
    std::string_view view;
    if (value.get_string().get(view))
        throw NotTaken{};
    return QString::fromUtf8(view.data(), static_cast<qsizetype>(view.size()));
}

object objectOf(element value)
{
    object result;
    if (value.get_object().get(result))
        throw NotTaken{};
    return result;
}

// Keys are read in order and a repeated key overwrites an earlier one, as in the general reader;
// `seen` collects one bit per required key.
ConnectConnectionSpeed speedOf(element value)
{
    ConnectConnectionSpeed speed;
    // Unknown keys are skipped and neither counter is required, which matches the general reader's
    // defaults of 0.
    for (const auto field : objectOf(value)) {
        if (field.key == "download")
            speed.download = integer(field.value);
        else if (field.key == "upload")
            speed.upload = integer(field.value);
    }
    return speed;
}

ConnectConnectionMetadata metadataOf(element value)
{
    ConnectConnectionMetadata meta;
    struct Key {
        std::string_view name;
        QString ConnectConnectionMetadata::*field;
    };
    // Each key maps to the member it fills through a pointer to member, so one loop covers all
    // nine. The index i is also the key's bit in seen.
    static constexpr Key keys[] = {
        {"network", &ConnectConnectionMetadata::network},
        {"type", &ConnectConnectionMetadata::type},
        {"sourceIP", &ConnectConnectionMetadata::sourceIP},
        {"destinationIP", &ConnectConnectionMetadata::destinationIP},
        {"sourcePort", &ConnectConnectionMetadata::sourcePort},
        {"destinationPort", &ConnectConnectionMetadata::destinationPort},
        {"host", &ConnectConnectionMetadata::host},
        {"dnsMode", &ConnectConnectionMetadata::dnsMode},
        {"processPath", &ConnectConnectionMetadata::processPath},
    };
    unsigned seen = 0;
    for (const auto field : objectOf(value)) {
        for (unsigned i = 0; i < std::size(keys); ++i) {
            if (field.key == keys[i].name) {
                meta.*keys[i].field = text(field.value);
                seen |= 1u << i;
                break;
            }
        }
    }
    // Nine keys give a full mask of (1 << 9) - 1 = 511. A repeated key sets its bit again and
    // overwrites the text, while any missing key declines the message.
    if (seen != (1u << std::size(keys)) - 1)
        throw NotTaken{};
    return meta;
}

ConnectConnection connectionOf(element value)
{
    ConnectConnection connection;
    // There is one bit per required key, and the eight bits sum to 255. speed has no bit because
    // it may be absent.
    enum : unsigned { Id = 1, Metadata = 2, Upload = 4, Download = 8, Start = 16, Chains = 32, Rule = 64, Payload = 128 };
    unsigned seen = 0;
    for (const auto field : objectOf(value)) {
        const std::string_view key = field.key;
        if (key == "id") {
            connection.id = text(field.value);
            seen |= Id;
        } else if (key == "speed") {
            connection.speed = speedOf(field.value);
        } else if (key == "metadata") {
            connection.metadata = metadataOf(field.value);
            seen |= Metadata;
        } else if (key == "upload") {
            connection.upload = integer(field.value);
            seen |= Upload;
        } else if (key == "download") {
            connection.download = integer(field.value);
            seen |= Download;
        } else if (key == "start") {
            connection.start = text(field.value);
            seen |= Start;
        } else if (key == "chains") {
            simdjson::dom::array list;
            if (field.value.get_array().get(list))
                throw NotTaken{};
            QStringList chains;
            chains.reserve(static_cast<qsizetype>(list.size()));
            for (const element item : list)
                chains.append(text(item));
            connection.chains = std::move(chains);
            seen |= Chains;
        } else if (key == "rule") {
            connection.rule = text(field.value);
            seen |= Rule;
        } else if (key == "rulePayload") {
            connection.rulePayload = text(field.value);
            seen |= Payload;
        }
    }
    if (seen != 255)
        throw NotTaken{};
    return connection;
}

// `padded`: the text is followed by simdjson's padding, so the parser reads it where it is.
std::optional<std::optional<Connect>> snapshotOf(simdjson::dom::parser &parser, const char *data, size_t size, bool padded)
{
    try {
        element document;
        // The third argument lets simdjson copy unpadded text into its own padded buffer. A parse
        // failure returns empty, so the general reader produces the error text.
        if (parser.parse(data, size, !padded).get(document))
            return std::nullopt;
        // A valid non-object, such as null, a number or an array, is a message without a snapshot:
        // the outer optional is set and the inner one is empty.
        if (document.type() != element_type::OBJECT)
            return std::optional<Connect>();
        Connect snapshot;
        enum : unsigned { Download = 1, Upload = 2, Connections = 4 };
        unsigned seen = 0;
        for (const auto field : objectOf(document)) {
            const std::string_view key = field.key;
            if (key == "downloadTotal") {
                snapshot.downloadTotal = integer(field.value);
                seen |= Download;
            } else if (key == "uploadTotal") {
                snapshot.uploadTotal = integer(field.value);
                seen |= Upload;
            } else if (key == "connections") {
                seen |= Connections;
                // Clearing first makes a repeated "connections" key replace the earlier list. Null
                // counts as present, with no connections.
                snapshot.connections.clear();
                if (field.value.is_null())
                    continue;
                simdjson::dom::array list;
                if (field.value.get_array().get(list))
                    throw NotTaken{};
                snapshot.connections.reserve(static_cast<qsizetype>(list.size()));
                for (const element item : list)
                    snapshot.connections.append(connectionOf(item));
            }
        }
        if (seen != (Download | Upload | Connections))
            return std::nullopt;
        return std::optional<Connect>(std::move(snapshot));
    } catch (const NotTaken &) {
        // bad_alloc is caught as well, so a failed allocation while building the snapshot also
        // falls back to the general reader.
        return std::nullopt;
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<std::optional<Connect>> readConnectMessageFast(QByteArrayView text)
{
    // A parser per message: kept between messages it would hold several times the largest
    // snapshot for the rest of the run. A stream keeps one (ConnectFastReader) while it is open.
    simdjson::dom::parser parser;
    return snapshotOf(parser, text.data(), static_cast<size_t>(text.size()), false);
}

// The state is kept behind a unique_ptr, so connectfastread.h does not include simdjson. capacity
// counts the whole allocation, padding included.
struct ConnectFastReader::State {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> buffer;  // UTF-8 of the last message, with simdjson's padding after it
    size_t capacity = 0;
};

ConnectFastReader::ConnectFastReader() : m_state(std::make_unique<State>()) {}

ConnectFastReader::~ConnectFastReader() = default;

QByteArrayView ConnectFastReader::encode(QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8);
    // requiredSpace gives an upper bound on the UTF-8 size, and the padding is added on top. The
    // buffer is reallocated only when this total exceeds the current capacity, so it never
    // shrinks.
    const size_t needed = static_cast<size_t>(encoder.requiredSpace(text.size())) + simdjson::SIMDJSON_PADDING;
    if (needed > m_state->capacity) {
        // Only the pages written are ever touched; the rest of a generous buffer costs nothing.
        m_state->buffer.reset();
        m_state->buffer = std::make_unique_for_overwrite<char[]>(needed);
        m_state->capacity = needed;
    }
    char *end = encoder.appendToBuffer(m_state->buffer.get(), text);
    // Zeroing the padding after the text lets read() hand this buffer straight to simdjson. The
    // returned view stops at end and excludes the padding.
    std::memset(end, 0, simdjson::SIMDJSON_PADDING);
    return QByteArrayView(m_state->buffer.get(), end - m_state->buffer.get());
}

std::optional<std::optional<Connect>> ConnectFastReader::read(QByteArrayView text)
{
    // Text from encode() already has the padding after it and is not copied again.
    const char *begin = m_state->buffer.get();
    // A view counts as ours only when it lies inside the buffer with a full padding before the
    // capacity ends. Any other view, including one read before encode has ever run, makes simdjson
    // copy it.
    const bool ours = begin && text.data() >= begin &&
                      text.data() + text.size() + simdjson::SIMDJSON_PADDING <= begin + m_state->capacity;
    return snapshotOf(m_state->parser, text.data(), static_cast<size_t>(text.size()), ours);
}

}  // namespace vorta
