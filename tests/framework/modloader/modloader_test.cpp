// The loader as a product: a copy of modloader.so in a fixture folder with
// mod files and test modules, driven through its C interface in a child
// process per scenario.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "loader_sandbox.h"

namespace zor::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Counts overlapping occurrences, because each search resumes one character after the last hit.
// For example, "aa" occurs 3 times in "aaaa".
size_t countOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// "Function name : <step>\nMessage <message>\n\n", the body of an entry.
std::string entry(const std::string& step, const std::string& message) {
  return "Function name : " + step + "\nMessage " + message + "\n\n";
}

// Reduces a bound function to 1 or 0 so that whether binding worked can be recorded as a long.
long address(void* function) {
  return function != nullptr ? 1 : 0;
}

// setPopupError returns the current setting: 7 leaves it unchanged, so both calls record `popup`.
// With no mod files, initFromModFile returns 3. The error trace must open with the session banner
// and two timestamp lines, and the message reaches stderr only when popups are on.
TEST(ModLoaderStart, WithoutModFilesFailsWithCodeThreeAndShowsBoxesOnlyWhenAsked) {
  for (uint8_t popup : {0, 1}) {
    SCOPED_TRACE(popup);
    LoaderSandbox box;
    const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
      record(api.setPopupError(popup));
      record(api.setPopupError(7));  // any other value only asks
      record(api.initFromModFile(0, nullptr));
    });
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.values, (std::vector<long>{popup, popup, 3}));

    const std::string trace = box.errorTrace(run);
    const std::regex banner(
        "\n\n\n/\\*{64}/\n/\\*               Mod Loader Trace Session                       \\*/\n"
        "/\\*{64}/\n[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n\n\n"
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}\n -> ModLoader "
        "Function name : DllArrayBuildFromModFile\n[^]*");
    EXPECT_TRUE(std::regex_match(trace, banner)) << trace;
    const std::string noModFiles = "Error at the Modloader initialization : No mod files found";
    EXPECT_THAT(trace, HasSubstr(entry("DllArrayBuildFromModFile", noModFiles)));
    EXPECT_THAT(trace,
                HasSubstr(entry("InitFromModFile", "Error: Error occur durring the DllArrayBuil")));
    if (popup == 1) {
      EXPECT_THAT(run.errorOutput, HasSubstr("[MOD LOADER ERROR] (error)\n" + noModFiles + "\n"));
    } else {
      EXPECT_EQ(run.errorOutput, "");
    }
  }
}

// The first start loads example and returns 0. The second finds nothing new, returns 3 and logs a
// warning. The third, naming more.mod, adds only second.so. The modloader line in a.mod loads no
// separate module, since the loader's own DllGetFilePath is found under "modloader".
TEST(ModLoaderStart, LoadsEachLibraryOnceAndLaterStartsAddOnlyNewOnes) {
  LoaderSandbox box;
  box.installModule("example.so");
  box.installModule("second.so");
  box.write("a.mod", "modloader.so\nexample.so\n");
  box.write("b.mod", "example.so\n");
  box.write("extra/more.mod", "example.so\nsecond.so\n");
  const std::string moreMod = box.path("extra/more.mod");

  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    record(api.initFromModFile(0, nullptr));
    record(api.initFromModFile(0, nullptr));
    record(api.initFromModFile(0, moreMod.c_str()));
    record(address(api.getModuleMethod("second", "ExampleTracedCall")));
    record(address(api.getModuleMethod("modloader", "DllGetFilePath")));
    record(api.close());
    // Close forgets what was loaded: the next start takes every name again.
    record(api.initFromModFile(0, nullptr));
    record(api.close());
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{0, 3, 0, 1, 1, 0, 0, 0}));
  EXPECT_THAT(box.errorTrace(run),
              HasSubstr(entry("DllArrayBuildFromModFile",
                              "Warning: All found mod files are already loaded")));
  // The third start initialises only "second", then runs every module's
  // process initialisation again; Close reaches both.
  EXPECT_EQ(box.events(),
            "example Init\nexample CheckVersDll\nexample DllProcessInit\n"
            "second Init\nexample CheckVersDll\nsecond CheckVersDll\n"
            "example DllProcessInit\nsecond DllProcessInit\n"
            "example Close\nsecond Close\n"
            "example Init\nexample CheckVersDll\nexample DllProcessInit\nexample Close\n");
}

TEST(ModLoaderStart, ReadsOneNameALineAndSkipsCommentsAndBlanks) {
  LoaderSandbox box;
  box.installModule("example.so");
  box.installModule("second.so");
  box.write("list.mod",
            "modloader.so\n# comment\n   # indented comment\n// slashes\n     \n\n"
            "   example.so\nex\tample.so\nexample.so \n" +
                std::string(600, 'x') +
                ".so\nsecond.so\fanything after a form feed\n"
                "second.so\r\n");
  const ChildRun run = box.run(
      [&](LoaderApi& api, const Recorder& record) { record(api.initFromModFile(0, nullptr)); });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{0}));
  EXPECT_EQ(countOf(box.events(), " Init\n"), 2u);
  EXPECT_THAT(box.events(), HasSubstr("example Init\n"));
  EXPECT_THAT(box.events(), HasSubstr("second Init\n"));

  const std::string trace = box.errorTrace(run);
  // A tab belongs to the name, and so do trailing blanks.
  EXPECT_THAT(trace, HasSubstr("Message Warning: Can not load the ex\tample.so file\n"));
  EXPECT_THAT(trace, HasSubstr("Message Warning: Can not load the example.so  file\n"));
  EXPECT_EQ(countOf(trace, "Can not load the"), 2u);
  EXPECT_THAT(trace, HasSubstr("Warning: line 10 of " + box.path("list.mod") +
                               " names a library longer than 513 characters"));
}

// refuser's Init returns non-zero, so its row is dropped. That is why neither the version check
// nor the process initialisation reports it, whether or not the loader is listed first.
TEST(ModLoaderStart, ARefusingModuleLeavesNoRowBehind) {
  for (const char* list : {"modloader.so\nrefuser.so\nexample.so\n", "refuser.so\nexample.so\n"}) {
    SCOPED_TRACE(list);
    LoaderSandbox box;
    box.installModule("example.so");
    box.installModule("refuser.so");
    box.write("list.mod", list);
    const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
      record(api.initFromModFile(0, nullptr));
      record(address(api.getModuleMethod("example", "ExampleTracedCall")));
    });
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.values, (std::vector<long>{0, 1}));
    const std::string trace = box.errorTrace(run);
    EXPECT_THAT(trace, HasSubstr(entry("DllLoadAndInitializeDll",
                                       "Error: The Init function return an error therefor the "
                                       "refuser.so module could not be loaded")));
    EXPECT_THAT(trace, Not(HasSubstr("NULL Pointeur")));
    EXPECT_THAT(trace, Not(HasSubstr("Can not launch")));
    EXPECT_EQ(box.events(),
              "refuser Init\nexample Init\nexample CheckVersDll\nexample DllProcessInit\n");
  }
}

// Looks for a line of /proc/self/maps ending in "/" + fileName, which means the library is still
// mapped into the process.
bool mapped(const std::string& fileName) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.size() >= fileName.size() + 1 &&
        line.compare(line.size() - fileName.size() - 1, std::string::npos, "/" + fileName) == 0)
      return true;
  }
  return false;
}

// Whichever row the loader ends up in (or none, when the mod files do not
// name it), Close closes and unloads every other module.
TEST(ModLoaderClose, ClosesAndUnloadsEveryModuleWhateverRowComesFirst) {
  // The lists put a missing library first, a refusing module first, or the loader in the middle,
  // to check that Close reaches every module whatever the first row is.
  for (const char* list :
       {"missing.so\nexample.so\nsecond.so\n", "refuser.so\nexample.so\nsecond.so\n",
        "example.so\nmodloader.so\nsecond.so\n"}) {
    SCOPED_TRACE(list);
    LoaderSandbox box;
    box.installModule("example.so");
    box.installModule("second.so");
    box.installModule("refuser.so");
    box.write("list.mod", list);
    const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
      record(api.initFromModFile(0, nullptr));
      api.close();
      record(mapped("example.so") ? 1 : 0);
      record(mapped("second.so") ? 1 : 0);
    });
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.values, (std::vector<long>{0, 0, 0}));
    EXPECT_THAT(box.events(), HasSubstr("example Close\n"));
    EXPECT_THAT(box.events(), HasSubstr("second Close\n"));
  }
}

// bare.so lacks Version, libm.so.6 lacks ModuleName, the long-named module's name does not fit,
// and 2.so's file name is too short for "second". Those four stay as rows without a handle, which
// is why each later pass reports them four times. missing.so only gets a load warning.
TEST(ModLoaderStart, LibrariesWithoutAFrameAreReportedAndKeptWithoutHandle) {
  LoaderSandbox box;
  box.installModule("example.so");
  box.installModule("bare.so");
  const std::string longName = std::string(ZOR_LONG_MODULE_NAME) + ".so";
  box.installModule(longName);
  // A file name shorter than the module name leaves the module no room to
  // write its name.
  box.installModule("second.so", "2.so");
  box.write("list.mod",
            "modloader.so\nbare.so\nlibm.so.6\n" + longName + "\nmissing.so\n2.so\nexample.so\n");
  const ChildRun run = box.run(
      [&](LoaderApi& api, const Recorder& record) { record(api.initFromModFile(0, nullptr)); });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{0}));

  const std::string trace = box.errorTrace(run);
  const std::string bare = box.loaderFolder() + "/bare.so";
  EXPECT_THAT(trace, HasSubstr(entry("DllLoadAndInitializeDll",
                                     "Error: Function resolution error for \"Version\" function "
                                     "in \"" +
                                         bare + "\" module !")));
  EXPECT_THAT(trace, HasSubstr("Error: Function resolution error for \"ModuleName\" function in"));
  EXPECT_THAT(trace, HasSubstr("libm.so.6\" module !"));
  EXPECT_THAT(trace, HasSubstr("Error: The module name \"" ZOR_LONG_MODULE_NAME "\" of the"));
  EXPECT_THAT(trace, HasSubstr("Message Error: \"ModuleName\" Function return an error in \"" +
                               box.loaderFolder() + "/2.so\" module !\n\n"));
  EXPECT_THAT(trace, HasSubstr("Message Warning: Can not load the missing.so file\n\n"));
  EXPECT_THAT(trace, HasSubstr("Message Reason: "));
  // The four libraries kept without handle fail both later passes.
  EXPECT_EQ(countOf(trace, entry("DllVersionChecking", "Initialization Error, NULL Pointeur")), 4u);
  EXPECT_EQ(countOf(trace, "Can not launch the dll process initialization for"), 4u);
  EXPECT_THAT(trace, HasSubstr("Error: Caution!!\nCan not launch the dll process initialization "
                               "for\nthe \"" +
                               bare + "\" module !"));
  EXPECT_THAT(box.events(), HasSubstr("example DllProcessInit\n"));
}

TEST(ModLoaderStart, ModFilesByPathAndUnreadableModFiles) {
  struct Case {
    const char* label;
    const char* path;  // relative to the sandbox; null = all of the mod folder
    bool withVanishedModFile;
    long code;
    std::string expected;  // in the error trace
  };
  const Case cases[] = {
      {"a named mod file", "extra/one.mod", false, 0, ""},
      {"a named mod file that is absent", "extra/none.mod", false, 3,
       "the return number differs from the considering number"},
      {"a name without extension", "extra/one", false, 3,
       "is not a directory, a file name and an extension"},
      {"a listed mod file that cannot be opened", nullptr, true, 3,
       "Message Error: An error occurs during the \"DllArrayBuild\" function\n"},
      {"a named mod file that cannot be opened", "gone.mod", true, 3,
       "Message An error occurs during the \"DllArrayBuild\" function\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoaderSandbox box;
    box.installModule("example.so");
    box.write("a.mod", "modloader.so\n");
    box.write("extra/one.mod", "example.so\n");
    // gone.mod is a link to a file that is never created, so it shows up as a mod file but cannot
    // be opened.
    if (c.withVanishedModFile) {
      std::filesystem::create_symlink(box.path("vanished.mod"), box.path("gone.mod"));
    }
    const std::string path = c.path != nullptr ? box.path(c.path) : std::string();
    const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
      record(api.initFromModFile(0, c.path != nullptr ? path.c_str() : nullptr));
    });
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.values, (std::vector<long>{c.code}));
    const std::string trace = box.errorTrace(run);
    EXPECT_THAT(trace, HasSubstr(c.expected));
    if (c.withVanishedModFile) {
      EXPECT_THAT(
          trace,
          HasSubstr("Message Error return at the file open of : " + box.path("gone.mod") + ";\n"));
    }
  }
}

// A failed GetModuleMethod closes the modules and ends the process with exit code 1, so only the
// start's 0 is ever recorded.
TEST(ModLoaderBinding, AnImpossibleBindingClosesTheModulesAndEndsTheProcess) {
  struct Case {
    const char* module;
    const char* function;
    std::string message;
  };
  const Case cases[] = {
      {"nosuch", "Fn",
       "Function resolution error : Can not find \"nosuch\" module for the resolution of the "
       "\"Fn\" function.\nThe \"nosuch.so\" is not managed by the ModLoader!"},
      {"example", "NoSuchFunction",
       "Function resolution error for \"NoSuchFunction\" function in \"example\" module !\nIt is "
       "not possible to find this function."},
      // The C library the module links exports it, the module does not.
      {"example", "malloc",
       "Function resolution error for \"malloc\" function in \"example\" module !\nIt is "
       "not possible to find this function."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    LoaderSandbox box;
    box.installModule("example.so");
    box.write("list.mod", "modloader.so\nexample.so\n");
    const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
      record(api.initFromModFile(0, nullptr));
      api.getModuleMethod(c.module, c.function);
      record(-1);  // not reached
    });
    EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
    EXPECT_EQ(run.values, (std::vector<long>{0}));
    EXPECT_THAT(box.errorTrace(run),
                HasSubstr(entry(
                    "GetModuleMethod",
                    "SERIOUS ERROR.\n\nIt's mandatory to stop the application.\n\n" + c.message)));
    EXPECT_THAT(box.events(), HasSubstr("example Close\n"));
    EXPECT_EQ(run.errorOutput, "");  // popups are off
  }
}

// Mode 2 reports the trace state without changing it: off (0), then on (1) after mode 1, then off
// again after mode 0. Only the binding made while the trace was on appears in the trace file,
// spelled "ModueName" as the loader writes it.
TEST(ModLoaderBinding, FunctionTraceRecordsEveryBindingWhileOn) {
  LoaderSandbox box;
  box.installModule("example.so");
  box.write("list.mod", "modloader.so\nexample.so\n");
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    record(api.initFromModFile(0, nullptr));
    record(api.setFunctionTrace(2, nullptr));
    record(api.setFunctionTrace(1, "bench session"));
    record(api.setFunctionTrace(2, nullptr));
    api.getModuleMethod("example", "ExampleTracedCall");
    record(api.setFunctionTrace(0, "end of session"));
    api.getModuleMethod("example", "ModuleName");
    record(api.setFunctionTrace(2, nullptr));
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{0, 0, 1, 1, 0, 0}));
  const std::string trace =
      readFile(box.loaderFolder() + "/ModLoaderFunctionTrace_" + std::to_string(run.pid) + ".txt");
  EXPECT_THAT(trace, HasSubstr("\nbench session\n\n/****"));
  EXPECT_EQ(countOf(trace, " -> ModueName: "), 1u);
  EXPECT_THAT(trace, HasSubstr(" -> ModueName: example    Function name : ExampleTracedCall\n"));
  EXPECT_THAT(trace, HasSubstr("\n\n\n/" + std::string(64, '*') + "/\nend of session\n/" +
                               std::string(64, '*') + "/\n\n"));
}

TEST(ModLoaderStart, DrivesTheProgressDisplayBesideTheLoader) {
  LoaderSandbox box;
  box.installModule("example.so");
  box.installModule("uiprogress.so");
  box.write("list.mod", "modloader.so\nexample.so\n");
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    ::setenv("ZOR_UIPROGRESS_VERBOSE", "1", 1);
    record(api.initFromModFile(0, nullptr));
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.errorOutput,
            "progress: Initialization of the ModLoader ...\nprogress: 5 %\nprogress: 0 %\n"
            "progress: 50 %\nprogress: done\n");
}

TEST(ModLoaderTraceFiles, GoToTheDataDirectoryWhenOneIsNamed) {
  LoaderSandbox box;
  box.installModule("example.so");
  box.write("list.mod", "modloader.so\nexample.so\n");
  box.write("data/keep", "");
  const std::string data = box.path("data");
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    ::setenv("ZOR_HOME", data.c_str(), 1);
    record(api.initFromModFile(0, nullptr));
    record(api.setFunctionTrace(1, "data session"));
    api.getModuleMethod("example", "ExampleTracedCall");
    record(api.setFunctionTrace(0, nullptr));
    record(api.close());
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  const std::string pid = std::to_string(run.pid);
  EXPECT_EQ(box.errorTrace(run), "");
  EXPECT_THAT(readFile(data + "/ModLoaderErrorTrace" + pid + ".txt"),
              HasSubstr("Mod Loader Trace Session"));
  EXPECT_FALSE(
      std::filesystem::exists(box.loaderFolder() + "/ModLoaderFunctionTrace_" + pid + ".txt"));
  EXPECT_THAT(readFile(data + "/ModLoaderFunctionTrace_" + pid + ".txt"),
              HasSubstr("Function name : ExampleTracedCall\n"));
}

// Only the value "1" creates a PS_VyrTrace_ log, in the working directory. The traced export
// writes 0x1234 as the bytes 0x12 0x34, a null parameter pointer prints NULL, and the traceLogTime
// call with mode 2 adds nothing to the log. After Close, traceLogName still returns 0 but writes
// nothing.
TEST(ModLoaderTraceLog, IsWrittenOnlyWhenSwitchedOn) {
  for (const char* value : {"1", "0", static_cast<const char*>(nullptr)}) {
    SCOPED_TRACE(value != nullptr ? value : "unset");
    LoaderSandbox box;
    box.installModule("example.so");
    box.write("list.mod", "modloader.so\nexample.so\n");
    box.write("cwd/keep", "");
    const std::string cwd = box.path("cwd");
    const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
      if (::chdir(cwd.c_str()) != 0) return;
      if (value != nullptr) {
        ::setenv("PS_VYRTraceLog", value, 1);
      } else {
        ::unsetenv("PS_VYRTraceLog");
      }
      record(api.initFromModFile(0, nullptr));
      auto traced =
          reinterpret_cast<int (*)(uint16_t)>(api.getModuleMethod("example", "ExampleTracedCall"));
      record(traced(0x1234));
      record(api.traceLogParam(1, "u32*", int32_t{4}, static_cast<const void*>(nullptr)));
      record(api.traceLogTime(2, "ignored"));
      record(api.close());
      // Closed: entries are dropped.
      record(api.traceLogName("after close"));
    });
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.values, (std::vector<long>{0, 0, 0, 0, 0, 0}));

    std::vector<std::string> logs;
    for (const auto& file : std::filesystem::directory_iterator(cwd)) {
      if (file.path().filename().string().starts_with("PS_VyrTrace_")) {
        logs.push_back(file.path().filename().string());
      }
    }
    if (value == nullptr || std::string(value) != "1") {
      EXPECT_TRUE(logs.empty());
      continue;
    }
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(
        std::regex_match(logs[0], std::regex("PS_VyrTrace_" + std::to_string(run.pid) +
                                             "_\\d\\d-\\d\\d-\\d{4}_\\d\\dH\\d\\dm\\d\\ds\\.log")));
    const std::string log = readFile(cwd + "/" + logs[0]);
    char pidLine[80];
    std::snprintf(pidLine, sizeof pidLine, "<! |\tProcess ID : %06d ", run.pid);
    EXPECT_THAT(log, HasSubstr("\n\n<! ==================================================== >\n"
                               "<! |\t                                                >\n"
                               "<! |\tNew Session Trace                               >\n"));
    EXPECT_THAT(log, HasSubstr(pidLine));
    const std::regex traced(
        "[^]*<START_TIME_ExampleTracedCall> \\d+ <\\\\TIME>\n<NAME> ExampleTracedCall "
        "<\\\\NAME>\n<u16> 0x12 0x34 <\\\\u16>\n<STOP_TIME_ExampleTracedCall> \\d+ "
        "<\\\\STOP_TIME>\n\n<u32\\*> NULL <\\\\u32\\*>\n");
    EXPECT_TRUE(std::regex_match(log, traced)) << log;
  }
}

// Four threads each write 200 two-line entries while also making other loader calls. Each thread's
// two lines must appear together exactly 200 times, so no entry may be split by another thread's
// output.
TEST(ModLoaderTraceLog, EntriesOfSeveralThreadsStayWhole) {
  LoaderSandbox box;
  box.write("list.mod", "modloader.so\n");
  const std::string cwd = box.path("");
  const ChildRun run = box.run([&](LoaderApi& api, const Recorder& record) {
    if (::chdir(cwd.c_str()) != 0) return;
    ::setenv("PS_VYRTraceLog", "1", 1);
    record(api.initFromModFile(0, nullptr));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&api, t] {
        const unsigned char bytes[3] = {static_cast<unsigned char>(t), 0xAB, 0xCD};
        char path[16];
        for (int i = 0; i < 200; ++i) {
          api.traceLogParam(2, "u8", int32_t{1}, static_cast<const void*>(bytes), "u16", int32_t{2},
                            static_cast<const void*>(bytes + 1));
          std::snprintf(path, sizeof path, "types %d", t);
          // The buffer is pre-filled and then passed to getFilePath only to mix another loader
          // call between trace entries; its result is not checked.
          api.getFilePath("FILE_TYPE_LOG", sizeof path, path);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    record(api.close());
  });
  ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
  EXPECT_EQ(run.values, (std::vector<long>{0, 0}));
  std::string log;
  for (const auto& file : std::filesystem::directory_iterator(cwd)) {
    if (file.path().filename().string().starts_with("PS_VyrTrace_")) log = readFile(file.path());
  }
  // Every entry is its two lines, together.
  for (int t = 0; t < 4; ++t) {
    char lines[64];
    std::snprintf(lines, sizeof lines, "<u8> 0x%02X <\\u8>\n<u16> 0xAB 0xCD <\\u16>\n", t);
    EXPECT_EQ(countOf(log, lines), 200u) << t;
  }
}

}  // namespace
}  // namespace zor::test
