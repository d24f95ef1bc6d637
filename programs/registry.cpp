/*
 * Holds the programs in one map keyed by name, which registration fills and the two lookups read.
 * The lookups hand out pointers into the map, and these stay valid because nothing here erases an
 * entry.
 */
#include "programs/registry.h"

#include <algorithm>
#include <map>

#include "engine/core/log.h"

namespace orv {

namespace {
// A function-local table: programs register from static initialisers in other files.
std::map<std::string, ProgramEntry>& table() {
    static std::map<std::string, ProgramEntry> programs;
    return programs;
}
}  // namespace

bool register_program(std::string name, std::string summary, ProgramFn fn, bool takes_args,
                      bool self_timed) {
    auto& t = table();
    // The first registration of a name wins; a second one leaves the stored entry as it was.
    if (t.count(name)) {
        log_warning("program registered twice: " + name);
        return false;
    }
    // A separate copy for the key, since name itself is moved into the entry within the same call.
    std::string key = name;
    t.emplace(std::move(key), ProgramEntry{std::move(name), std::move(summary), std::move(fn),
                                           takes_args, self_timed});
    return true;
}

const ProgramEntry* find_program(const std::string& name) {
    auto& t = table();
    auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

std::vector<const ProgramEntry*> registered_programs() {
    std::vector<const ProgramEntry*> out;
    // The map iterates in key order, which gives the sorting by name.
    for (auto& [name, entry] : table()) out.push_back(&entry);
    return out;
}

}  // namespace orv
