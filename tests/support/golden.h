// Golden pictures for render tests: a drawn frame compared with a PNG kept beside the test.
// ORV_UPDATE_GOLDEN=1 rewrites the goldens instead (look at them before committing). The
// comparison allows small anti-aliasing differences, so a FreeType or Mesa update does not
// fail the suite, but not a moved, missing or unjoined letter.
//
//   expect_matches_golden(img, GOLDEN_DIR, "boot_first_run");
#pragma once

#include <string>

#include "engine/render/image.h"

namespace orv::test {

// Fraction of pixels whose largest channel differs by more than 48.
double differing_fraction(const Image& a, const Image& b);

// Compares `img` with dir + name + ".png" (a gtest failure when more than 0.2 % of the pixels
// differ, or the golden is missing); this run's picture goes to the gtest temp folder.
void expect_matches_golden(const Image& img, const std::string& dir, const std::string& name);

}  // namespace orv::test
