// The node that puts an Environment into a scene. A renderer uses the first visible one it
// finds in tree order; the game keeps a pointer to it and changes `environment` in place.
#pragma once

#include "engine/scene/environment.h"
#include "engine/scene/node.h"

namespace orv {

class EnvironmentNode : public Node {
  public:
    explicit EnvironmentNode(std::string name = "EnvironmentNode") : Node(std::move(name)) {}
    EnvironmentNode(std::string name, const Environment& env)
        : Node(std::move(name)), environment(env) {}

    Environment environment;
};

}  // namespace orv
