#pragma once
// The boot-loader emulator program running beside a test: started with its
// options, it names its pseudo-terminal on the first line ("boot-loader
// emulator on PATH: ..."); it is stopped
// (SIGTERM, then SIGKILL) when the object goes.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace reliability {

class LoaderEmulatorProcess {
 public:
  LoaderEmulatorProcess(const std::string& program, const std::vector<std::string>& options,
                        const std::filesystem::path& logFile);
  ~LoaderEmulatorProcess();
  LoaderEmulatorProcess(const LoaderEmulatorProcess&) = delete;
  LoaderEmulatorProcess& operator=(const LoaderEmulatorProcess&) = delete;

  const std::string& port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Ends it now (the port vanishes under whoever holds it); true when it is gone.
  bool kill();
  std::string commandLine() const;

 private:
  std::vector<std::string> argv_;
  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::string port_;
};

}  // namespace reliability
