/*
 * Runs programs through /bin/sh in a given folder with environment assignments put in front of the
 * command. runProgram waits for the program and collects its streams and exit code from files in
 * the folder. BackgroundProgram forks and leaves the program running until stop() or the
 * destructor ends it with SIGTERM.
 */
#include "program_run.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "temp_dir.h"

namespace zor::test {

ProgramRun runProgram(const std::string& folder, const std::string& environment,
                      const std::string& program, const std::string& arguments) {
  // The folder and program are single-quoted; environment and arguments go in as written. The exit
  // code goes through code.txt because system() reports the status of the final echo.
  const std::string command = "cd '" + folder + "' && " + environment + " '" + program + "' " +
                              arguments + " >out.txt 2>err.txt; echo $? >code.txt";
  ProgramRun run;
  // When the shell itself fails, the result stays with exitCode -1 and empty output.
  if (std::system(command.c_str()) != 0) return run;
  const std::string base = folder + "/";
  run.exitCode = std::atoi(readFile(base + "code.txt").c_str());
  run.out = readFile(base + "out.txt");
  run.err = readFile(base + "err.txt");
  return run;
}

BackgroundProgram::BackgroundProgram(const std::string& folder, const std::string& environment,
                                     const std::string& program, const std::string& arguments,
                                     std::string outputFile)
    : outputFile_(std::move(outputFile)) {
  // exec replaces the shell with the program, so the SIGTERM sent by stop() reaches the program
  // itself.
  const std::string command = "cd '" + folder + "' && " + environment + " exec '" + program + "' " +
                              arguments + " >'" + outputFile_ + "' 2>&1";
  pid_ = ::fork();
  // In the child, _exit(127) follows only when execl fails.
  if (pid_ == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
}

BackgroundProgram::~BackgroundProgram() {
  stop();
}

std::string BackgroundProgram::output() const {
  return readFile(outputFile_);
}

bool BackgroundProgram::waitForOutput(const std::string& text,
                                      std::chrono::milliseconds limit) const {
  return eventually([&] { return output().find(text) != std::string::npos; }, limit);
}

int BackgroundProgram::stop() {
  // This returns -1 when the fork failed or the program was already stopped, so a second stop()
  // after the destructor's is harmless.
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGTERM);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // This follows the shell's convention; for example, a program ended by SIGTERM (15) gives 143.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace zor::test
