// The process-wide resource cache: each key (a resource path plus how it was read) is
// decoded once per process, whichever thread asks first; a second thread that asks for the
// same key while it is being decoded waits for that result instead of decoding it again.
// Failures are cached too (as null), so a missing file warns once.
//
//   auto tex = cache_get<Texture>("tex:assets/tex/sky_noon.jpg", [] { return ...; });
//
// The typed loaders (load_texture, load_scene, load_mesh) build their keys themselves.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace orv {

using AnyResource = std::shared_ptr<const void>;

// Returns the cached value for key, running `load` (outside the cache's lock) when the key
// has never been asked for.
AnyResource cache_get_or_load(const std::string& key, const std::function<AnyResource()>& load);
// True when the key has been decoded (or failed) and is ready without waiting.
bool cache_ready(const std::string& key);
size_t cache_size();
// Forgets everything (tests; a running background load keeps what it holds).
void clear_resource_cache();

template <class T>
std::shared_ptr<T> cache_get(const std::string& key,
                             const std::function<std::shared_ptr<T>()>& load) {
    AnyResource r = cache_get_or_load(key, [&]() -> AnyResource { return load(); });
    return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(r));
}

}  // namespace orv
