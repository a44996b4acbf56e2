#pragma once
// Update packages made at test time by Debian's zip with the package password,
// and the queue read back by Python's configparser as the updater reads it.
#include <string>
#include <utility>
#include <vector>

#include "tests/support/TempDrive.h"

namespace update_test {

using testing_support::RunCommand;
using testing_support::SourceDir;

inline constexpr char kPassword[] = "HarborLanterns7351";

// "'text'" for the shell.
inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Files (name, bytes) zipped flat into Drive's "packages/Name" with zip -P;
// ZipOptions go to zip as they are (for example "-0" to store). Returns the
// package's host path.
inline std::string MakePackage(const testing_support::TempDrive& Drive, const std::string& Name,
                               const std::vector<std::pair<std::string, std::string>>& Files,
                               const std::string& ZipOptions = "",
                               const std::string& Password = kPassword) {
  const std::string src = "packages/" + Name + ".src/";
  std::string names;
  for (const auto& [name, bytes] : Files) {
    Drive.WriteFile(src + name, bytes);
    names.append(" ").append(Quote(name));
  }
  const std::string package = Drive.Host("packages/" + Name);
  // Appended, not added up: GCC's -O3 warns falsely (-Wrestrict) on "..." + string chains.
  std::string command = "cd ";
  command.append(Quote(Drive.Host(src))).append(" && zip -q -X ").append(ZipOptions);
  command.append(" -P ")
      .append(Quote(Password))
      .append(" ")
      .append(Quote(package))
      .append(names)
      .append(" 2>&1");
  const int status = RunCommand(command);
  if (status != 0) throw std::runtime_error("zip failed for " + Name);
  return package;
}

// The queue as configparser reads it, "[section]" and "key=value" lines in
// UTF-8; "unparseable: ..." when it cannot be read.
inline std::string ReadQueue(const std::string& HostPath) {
  std::string out, command = "python3 ";
  command.append(Quote(SourceDir() + "/tests/update/queue_oracle.py"))
      .append(" ")
      .append(Quote(HostPath));
  RunCommand(command.append(" 2>&1"), &out);
  return out;
}

// Flips a byte inside entry Name's data (headers stay intact).
inline void CorruptEntry(const std::string& Package, const std::string& Name) {
  std::string command = "python3 ";
  command.append(Quote(SourceDir() + "/tests/update/corrupt_entry.py"))
      .append(" ")
      .append(Quote(Package));
  if (RunCommand(command.append(" ").append(Quote(Name))) != 0)
    throw std::runtime_error("cannot corrupt " + Name);
}

// What station-host printed on standard output, and its exit status.
struct HostRun {
  int Status;
  std::string Out;
};

// station-host with Arguments (already quoted), standard error dropped; Env
// is put before the command.
inline HostRun RunHost(const std::string& Arguments, const std::string& Env = "") {
  std::string out;
  testing_support::RunCommand(Env + " " + Quote(testing_support::BinDir() + "/station-host") + " " + Arguments +
                                  " 2>/dev/null; echo \"status=$?\"",
                              &out);
  const size_t at = out.rfind("status=");
  return {at == std::string::npos ? -1 : std::stoi(out.substr(at + 7)), out.substr(0, at)};
}

}  // namespace update_test
