// Compiling and linking one GL program from vertex and fragment source, with the compiler's
// message as a warning naming the program when either step fails. Shared by the 3D renderer
// and the overlay batcher.
#pragma once

#include <string>

#include "engine/render/gl/gl_api.h"

namespace orv {

// header goes before both sources ("#version ..." and precision lines). 0 on failure.
GLuint build_gl_program(const std::string& header, const std::string& vs, const std::string& fs,
                        const std::string& what);

}  // namespace orv
