#pragma once
// brennik-cli run as a program in a scratch directory: its exit code, what it
// wrote on standard output and error, and the files it leaves.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testsupport/temp_dir.h"

struct CliRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class CliTest : public ::testing::Test {
 protected:
  CliRun run(const std::string& args) {
    const std::string errFile = (dir / "stderr.txt").string();
    // The user's own data folder is kept out: only the scratch one is looked in.
    const std::string command = "cd '" + dir.path().string() + "' && XDG_DATA_HOME='" + (dir / "xdg").string() +
                                "' '" BRENNIK_CLI "' " + args + " 2>'" + errFile + "'";
    CliRun result;
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.err = contents("stderr.txt");
    return result;
  }
  std::string contents(const std::string& name) const {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  // Standard error after the line that names the table found (which must be there).
  static std::string afterTableLine(const std::string& err) {
    const std::string start = "brennik-cli: chip table ";
    EXPECT_EQ(err.rfind(start, 0), 0u) << err;
    const auto end = err.find('\n');
    return end == std::string::npos ? std::string() : err.substr(end + 1);
  }
  static std::string image(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 13) ^ (i >> 8));
    return bytes;
  }

  testsupport::TempDir dir;
};
