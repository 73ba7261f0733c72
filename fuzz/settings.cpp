// The settings record as stored in defaults.json: whatever it holds decodes, and what it decodes
// to reads back the same after a save.
#include "Fuzz.h"

#include "Tuvela/Core/Settings.h"

using namespace tuvela;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Settings settings = Settings::decode(fuzz::bytes(data, size));
    if (Settings::decode(settings.encode()) != settings)
        fuzz::broken("a decoded record reads back otherwise");
    (void)settings.model();
    (void)settings.effort();
    (void)settings.hostList();
    for (const LiveService service : {LiveService::gemini, LiveService::openai})
        (void)settings.liveVoice(service);
    Settings renamed = settings;
    for (const QString& host : settings.hostList())
        renamed.rename(host, host + QStringLiteral("-new"));
    return 0;
}
