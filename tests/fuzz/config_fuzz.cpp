// Fuzzes the sectioned key-value reader. Besides not crashing, whatever parses must write
// back to text that parses to the same values (the round trip settings and saves rely on).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/io/config_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    orv::ConfigFile cfg;
    orv::ConfigLoad r = cfg.parse(text);
    if (!r.ok()) {
        if (!cfg.empty() || r.line < 0) std::abort();  // rejected files are never half-read
        return 0;
    }
    orv::ConfigFile again;
    if (!again.parse(cfg.to_text()).ok()) std::abort();
    if (again.sections().size() != cfg.sections().size()) std::abort();
    for (const auto& sec : cfg.sections())
        for (const auto& e : sec.entries) {
            const orv::ConfigValue* v = again.find(sec.name, e.key);
            if (!v || !(*v == e.value)) std::abort();
        }
    return 0;
}
