// The lines of a program's output that carry one tag ("[set]", "[save]"), each with its
// line break, in their order; everything else is dropped.
#pragma once

#include <string>

namespace orv::test {

inline std::string tagged_lines(const std::string& text, const std::string& tag) {
    std::string lines;
    size_t at = 0;
    while ((at = text.find(tag, at)) != std::string::npos) {
        size_t end = text.find('\n', at);
        lines += text.substr(at, end == std::string::npos ? end : end + 1 - at);
        at = end == std::string::npos ? text.size() : end;
    }
    return lines;
}

}  // namespace orv::test
