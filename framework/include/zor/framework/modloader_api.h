#pragma once
// The C interface of modloader.so as the modules and the hosts of the test
// framework see it: the signatures of its exports and of the frame functions
// that every module exports. Modules never link the loader; they bind these
// names at run time through GetModuleMethod under the module name "modloader".
#include <cstdint>

extern "C" {

// Address of `function` exported by the module named `module`. Never returns
// when the binding is impossible: the loader reports it, closes every module
// and ends the process with exit code 1.
typedef void* (*GetModuleMethodFn)(const char* module, const char* function);

// The frame every module exports (see module_frame.h for a ready-made one).
// ModuleName: `buffer` holds the module's file name as listed in the mod file
// and has room for kModLoaderLibraryNameBytes; 0 = module name written.
typedef int (*ModuleNameFn)(char* buffer);
typedef uint32_t (*ModuleVersionFn)(void);
typedef uint32_t (*ModuleRevisionFn)(void);
typedef int (*ModuleCloseFn)(void);
// 0 = ready, other = the module refuses to start. The module keeps
// `getModuleMethod`, but must not bind through it before Init has returned:
// modules join the table only after every library of a start has been loaded.
typedef int (*ModuleInitFn)(GetModuleMethodFn getModuleMethod);
typedef int (*ModuleCheckVersDllFn)(void);
typedef int (*ModuleDllProcessInitFn)(void);

// Loader-only exports.
// `modFilePath` null: every "*.mod" file of the mod file directory.
typedef uint32_t (*InitFromModFileFn)(int32_t ignored, const char* modFilePath);
// mode 1 = on, 0 = off, anything else = query; returns the resulting state.
typedef uint8_t (*SetPopupErrorFn)(uint8_t mode);
// mode 1 = start, 0 = stop, anything else = query; `text` may be null.
typedef uint8_t (*SetFunctionTraceFn)(uint8_t mode, const char* text);

// File types and their directories.
typedef int (*DllAddFileTypeFn)(const char* typeName, const char* pattern);
typedef int (*DllDeleteFileTypeFn)(const char* typeName);
typedef int (*DllAddFilePathFn)(const char* typeName, const char* directory);
typedef int (*DllClearFilePathFn)(const char* typeName);
// `capacityBytes` counts the terminating zero.
typedef int (*DllGetFilePathFn)(const char* typeName, int32_t capacityBytes, char* directory);

// Trace log. DllTraceLogTime: 0 = start time, 1 = stop time.
// DllTraceLogParam takes `count` triples (const char* typeName,
// int32_t sizeBytes, const void* value); pass sizes as int32_t.
typedef int (*DllTraceLogNameFn)(const char* functionName);
typedef int (*DllTraceLogTimeFn)(int32_t mode, const char* functionName);
typedef int (*DllTraceLogParamFn)(int32_t count, ...);
typedef int (*DllTraceLogProcessFn)(int32_t value);

}  // extern "C"

namespace zor::framework {

inline constexpr const char* kModLoaderModuleName = "modloader";

// Fixed character fields shared by the loader and the modules, zero included.
inline constexpr int kPathBytes = 774;
inline constexpr int kModLoaderLibraryNameBytes = 514;
inline constexpr int kModuleNameBytes = 60;

// Results of InitFromModFile.
enum StartResult : uint32_t {
  kStartOk = 0,
  kStartLoaderNotLoadable = 2,
  kStartNothingToLoad = 3,
  kStartOutOfMemory = 5,
};

// Results of the file-type exports.
enum FileTypeResult : int {
  kFileTypeOk = 0,
  kFileTypeOutOfMemory = 2,
  kFileTypeAlreadyPresent = 3,
  kFileTypeUnknown = 4,
  kFileTypePathAlreadyListed = 5,
  kFileTypeNoDirectoryFits = 6,
  kFileTypeBufferTooSmall = 7,
  kFileTypeBadDirectory = 8,  // empty candidate, or one that climbs above the root
  kFileTypeEmptyPattern = 9,
  kFileTypeEmptyName = 10,
};

}  // namespace zor::framework
