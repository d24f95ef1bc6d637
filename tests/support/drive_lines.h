// The World's drive log lines ("[drive] frame=20 pos=(0.0, 0.06, 40.0) speed=0.0
// heading=3.142") in a program's or a test's standard error, read back into numbers.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace orv::test {

struct DriveLine {
    int frame;
    double x, y, z, speed, heading;
};

inline std::vector<DriveLine> drive_lines(const std::string& err) {
    std::vector<DriveLine> out;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line)) {
        DriveLine d{};
        if (std::sscanf(line.c_str(), "[drive] frame=%d pos=(%lf, %lf, %lf) speed=%lf heading=%lf",
                        &d.frame, &d.x, &d.y, &d.z, &d.speed, &d.heading) == 6)
            out.push_back(d);
    }
    return out;
}

}  // namespace orv::test
