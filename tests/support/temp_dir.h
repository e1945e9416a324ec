#pragma once
// Test helpers: a temporary folder removed at scope end, and an environment
// variable set for the scope of a test.
#include <filesystem>
#include <optional>
#include <string>

namespace zor::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Whole file as bytes / text; writes a file with `content`.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& content);

}  // namespace zor::test
