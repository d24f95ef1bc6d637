// The node that puts an Environment into a scene. A renderer uses the first visible one it
// finds in tree order; the game keeps a pointer to it and changes `environment` in place.
#pragma once

#include "engine/scene/environment.h"
#include "engine/scene/node.h"

namespace orv {

class WorldEnvironment : public Node {
public:
    explicit WorldEnvironment(std::string name = "WorldEnvironment") : Node(std::move(name)) {}
    WorldEnvironment(std::string name, const Environment& env)
        : Node(std::move(name)), environment(env) {}

    Environment environment;
};

}  // namespace orv
