/*
 * Builds a sandbox folder around a private copy of modloader.so and runs test scenarios against it
 * in a forked child. The constructor copies the loader, and installModule and write fill in
 * modules and mod files. run forks; the child loads the copy, binds every export into a LoaderApi
 * and gives the scenario a Recorder that appends numbers to values.txt. The parent waits and
 * collects the exit status, the values and the child's stderr into a ChildRun. errorTrace and
 * events read the files the loader and the test modules leave in the sandbox.
 */
#include "loader_sandbox.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "zor/platform/dynlib.h"

namespace zor::test {

namespace fs = std::filesystem;

LoaderSandbox::LoaderSandbox(const std::string& loaderFolder)
    : loaderFolder_((root_.path() / loaderFolder).lexically_normal().string()) {
  while (loaderFolder_.size() > 1 && loaderFolder_.back() == '/') loaderFolder_.pop_back();
  fs::create_directories(loaderFolder_);
  // A copy, not a link: the loader finds its folder from the file it was
  // mapped from, and each sandbox must hold a loader of its own.
  fs::copy_file(ZOR_MODLOADER_PATH, loaderFolder_ + "/modloader.so");
}

void LoaderSandbox::installModule(const std::string& fileName, const std::string& installedAs) {
  // uiprogress.so comes from its own build path, and every other module comes from the fixture
  // directory.
  const std::string source = fileName == "uiprogress.so"
                                 ? std::string(ZOR_UIPROGRESS_PATH)
                                 : std::string(ZOR_MODLOADER_FIXTURE_DIR) + "/" + fileName;
  fs::copy_file(source, loaderFolder_ + "/" + (installedAs.empty() ? fileName : installedAs),
                fs::copy_options::overwrite_existing);
}

void LoaderSandbox::write(const std::string& relative, const std::string& content) const {
  const fs::path target = root_.path() / relative;
  fs::create_directories(target.parent_path());
  writeFile(target.string(), content);
}

std::string LoaderSandbox::path(const std::string& relative) const {
  return (root_.path() / relative).string();
}

std::string LoaderSandbox::errorTrace(const ChildRun& run) const {
  return readFile(loaderFolder_ + "/ModLoaderErrorTrace" + std::to_string(run.pid) + ".txt");
}

std::string LoaderSandbox::events() const {
  return readFile(path("events.txt"));
}

namespace {

// A missing export ends the child with code 91 before the scenario runs, so the test sees a setup
// failure rather than a null call.
template <typename Fn>
void bind(const platform::DynamicLibrary& library, Fn& target, const char* name) {
  target = library.function<Fn>(name);
  if (target == nullptr) {
    std::fprintf(stderr, "modloader.so lacks %s\n", name);
    std::_Exit(91);
  }
}

[[noreturn]] void runChild(const std::string& loaderPath, const std::string& valuesPath,
                           const Scenario& scenario) {
  platform::DynamicLibrary library;
  // Exit codes 90 to 93 mark setup failures in the child: loading the copy, binding an export,
  // redirecting stderr and opening the values file.
  if (!library.load(loaderPath)) {
    std::fprintf(stderr, "%s\n", library.lastError().c_str());
    std::_Exit(90);
  }
  LoaderApi api;
  bind(library, api.initFromModFile, "InitFromModFile");
  bind(library, api.init, "Init");
  bind(library, api.getModuleMethod, "GetModuleMethod");
  bind(library, api.setPopupError, "SetPopupError");
  bind(library, api.setFunctionTrace, "SetFunctionTrace");
  bind(library, api.close, "Close");
  bind(library, api.addFileType, "DllAddFileType");
  bind(library, api.deleteFileType, "DllDeleteFileType");
  bind(library, api.addFilePath, "DllAddFilePath");
  bind(library, api.clearFilePath, "DllClearFilePath");
  bind(library, api.getFilePath, "DllGetFilePath");
  bind(library, api.traceLogName, "DllTraceLogName");
  bind(library, api.traceLogTime, "DllTraceLogTime");
  bind(library, api.traceLogParam, "DllTraceLogParam");

  std::FILE* values = std::fopen(valuesPath.c_str(), "w");
  if (values == nullptr) std::_Exit(93);
  // Flushing after every value keeps recorded values on disk even if the loader later ends the
  // process from inside a call.
  const Recorder record = [values](long value) {
    std::fprintf(values, "%ld\n", value);
    std::fflush(values);
  };
  scenario(api, record);
  std::fclose(values);
  std::fflush(nullptr);
  // A normal exit, so leak checkers of sanitizer builds look at the child.
  std::exit(0);
}

}  // namespace

ChildRun LoaderSandbox::run(const Scenario& scenario) const {
  const std::string valuesPath = path("values.txt");
  const std::string stderrPath = path("stderr.txt");
  // Removing the old values file keeps a child that dies before recording anything from leaving
  // stale values for the parent to read.
  fs::remove(valuesPath);
  // Anything still buffered is flushed before fork so the child does not write the parent's
  // pending output a second time.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("ZOR_EXAMPLE_EVENTS", path("events.txt").c_str(), 1);
    if (std::freopen(stderrPath.c_str(), "w", stderr) == nullptr) std::_Exit(92);
    runChild(loaderFolder_ + "/modloader.so", valuesPath, scenario);
  }
  ChildRun result;
  result.pid = static_cast<int>(pid);
  // If fork fails, the result keeps exitCode -1 and an empty value list.
  if (pid < 0) return result;
  int status = 0;
  // waitpid is retried when a signal interrupts it, so the status is always that of the finished
  // child.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal reports 128 plus the signal number, so it cannot be mistaken for a
  // normal exit code.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (std::FILE* file = std::fopen(valuesPath.c_str(), "r")) {
    long value = 0;
    while (std::fscanf(file, "%ld", &value) == 1) result.values.push_back(value);
    std::fclose(file);
  }
  result.errorOutput = readFile(stderrPath);
  return result;
}

}  // namespace zor::test
