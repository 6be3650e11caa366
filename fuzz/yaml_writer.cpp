// The core configuration writer fed with any texts and numbers in every node field: the document
// must read back, with yaml-cpp and as the core reads line breaks, to exactly the values that were
// written, with no key added, lost or changed.

#include "app/engine/configbuilder.h"
#include "app/engine/configtoyaml.h"
#include "support/yamltyped.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

using namespace vorta;

namespace {

std::optional<QString> maybeText(FuzzedDataProvider &data)
{
    if (!data.ConsumeBool())
        return std::nullopt;
    const std::string bytes = data.ConsumeRandomLengthString(300);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::optional<qint64> maybeNumber(FuzzedDataProvider &data)
{
    if (!data.ConsumeBool())
        return std::nullopt;
    return data.ConsumeIntegral<qint64>();
}

NodeMode anyNode(FuzzedDataProvider &data)
{
    static const char *const types[] = {"trojan", "shadowsocks", "v2ray", "vmess"};
    NodeMode node;
    node.type = QString::fromLatin1(types[data.ConsumeIntegralInRange<int>(0, 3)]);
    node.vless = data.ConsumeBool() ? 1 : 0;
    node.name = maybeText(data);
    node.host = maybeText(data);
    node.port = maybeNumber(data);
    node.passwd = maybeText(data);
    node.sni = maybeText(data);
    node.udp = maybeNumber(data);
    node.uuid = maybeText(data);
    node.method = maybeText(data);
    node.v2AlterId = maybeNumber(data);
    node.v2Sni = maybeText(data);
    node.vlessPulkey = maybeText(data);
    return node;
}

void mismatch(const char *reader, const std::string &text, const nlohmann::ordered_json &got,
              const nlohmann::ordered_json &want)
{
    std::fprintf(stderr, "YAML read back by %s differs\n--- document\n%s\n--- read\n%s\n--- written\n%s\n", reader,
                 text.c_str(), got.dump(1).c_str(), want.dump(1).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    QList<NodeMode> nodes;
    const int count = data.ConsumeIntegralInRange<int>(1, 4);
    for (int i = 0; i < count; ++i)
        nodes << anyNode(data);
    const CoreFileSettings settings;

    // Only the parts that carry node texts, so that each input is quick: the fixed rest of the file
    // is the same for every input. A text that opened a key of its own would still show up as a
    // key too many at the top or inside an entry.
    const nlohmann::ordered_json whole = ConfigBuilder::proxyConfig(nodes, settings).config.toJson();
    nlohmann::ordered_json written = nlohmann::ordered_json::object();
    for (const char *key : {"proxies", "proxy-groups", "rules"})
        written[key] = whole[key];
    const std::string text = ConfigToYaml::render(written);
    nlohmann::ordered_json read;
    try {
        read = test::typedYaml(YAML::Load(text));
    } catch (const YAML::Exception &error) {
        std::fprintf(stderr, "YAML does not parse: %s\n%s\n", error.what(), text.c_str());
        std::abort();
    }
    if (read != written)
        mismatch("yaml-cpp", text, read, written);
    const std::string coreText = test::asTheCoreReadsIt(text);
    if (coreText != text) {
        const nlohmann::ordered_json coreRead = test::typedYaml(YAML::Load(coreText));
        if (coreRead != written)
            mismatch("the core's line breaks", text, coreRead, written);
    }
    return 0;
}
