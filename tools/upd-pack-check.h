#pragma once
// upd-pack check PACKAGE [--keys DIR]: the package read as a station reads it
// (extracted with the package password, the manifest through the install
// command's walk, the signature against DIR's keys), what a station would
// queue and every problem printed on stdout. 0 when a station with those
// keys (none: without keys) installs all of it, 1 otherwise; fails with
// updpack::TFailure on bad usage.
#include <string>
#include <vector>

namespace updpack {

int Check(const std::vector<std::string>& Args);

}  // namespace updpack
