// ".config.json" and ".version.json" with any content: reading never fails, keys of the wrong type
// keep their defaults, and what is read is written and read back unchanged.

#include "app/settings/guiconfig.h"
#include "app/settings/versionconfig.h"

#include <cstdio>
#include <cstdlib>

using namespace vorta;
using Json = nlohmann::ordered_json;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const Json json = Json::parse(bytes, bytes + size, nullptr, false);
    const Json file = json.is_discarded() ? Json() : json;  // the store reads an unparsable file as null

    const GuiConfig gui = GuiConfig::fromJson(file, GuiConfig{});
    const Json guiText = Json::parse(gui.toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
    if (!(GuiConfig::fromJson(guiText, GuiConfig{}) == gui)) {
        std::fprintf(stderr, "GUI settings change when written and read back\n");
        std::abort();
    }
    const VersionConfig version = VersionConfig::fromJson(file, VersionConfig{});
    const Json versionText = Json::parse(version.toJson().dump(-1, ' ', false, Json::error_handler_t::replace));
    if (!(VersionConfig::fromJson(versionText, VersionConfig{}) == version)) {
        std::fprintf(stderr, "version record changes when written and read back\n");
        std::abort();
    }
    return 0;
}
