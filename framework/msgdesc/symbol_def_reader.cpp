#include "symbol_def_reader.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace zor::msgdesc {

using namespace zor::framework;

namespace {

constexpr size_t kLineBytes = 512;

struct BlockSpec {
  const char* startMarker;
  const char* endMarker;
  uint32_t readFunction;  // function numbers as error reports name them
  uint32_t parseFunction;
};

constexpr uint32_t kReadBlockFunction = 5;

const BlockSpec& specOf(SymbolBlock block) {
  static const BlockSpec kSpecs[] = {
      {"/* Process", "*/", 2, 6},
      {"/* Timer */", "/* Messages */", 3, 7},
      {"/* Messages */", "/* Detail", 4, 8},
      {"/* Constant */", "/* End of constants */", 13, 14},
  };
  return kSpecs[static_cast<int>(block)];
}

bool startsWith(const char* line, const char* marker) {
  return std::strncmp(line, marker, std::strlen(marker)) == 0;
}

// The name field of a line: up to the first blank or tab, at most
// kMaxSymbolLength characters (a longer name does not match, rather than
// being cut and read on into its own tail). `rest` points after it.
bool scanName(const char* text, const char* format, char (&name)[kMaxSymbolLength + 2],
              const char** rest) {
  int consumed = 0;
  if (std::sscanf(text, format, name, &consumed) != 1 || consumed == 0) return false;
  if (std::strlen(name) > static_cast<size_t>(kMaxSymbolLength)) return false;
  *rest = text + consumed;
  return true;
}

bool scanHex(const char* text, int32_t* value) {
  unsigned long number = 0;
  if (std::sscanf(text, " 0x%lX", &number) != 1) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(number));
  return true;
}

bool scanDecimal(const char* text, int32_t* value) {
  long number = 0;
  if (std::sscanf(text, "%ld", &number) != 1) return false;
  *value = static_cast<int32_t>(static_cast<uint32_t>(number));
  return true;
}

}  // namespace

uint32_t parseSymbolLine(SymbolBlock block, const char* line, Buckets& buckets) {
  if (line == nullptr) {
    return msgDescErrorWord(kMsgDescLayerDefinition, specOf(block).parseFunction,
                            kMsgDescErrorNullPointer);
  }
  char name[kMaxSymbolLength + 2];
  const char* rest = nullptr;
  int32_t value = 0;
  bool matched = false;
  switch (block) {
    case SymbolBlock::kProcess:
      matched = scanName(line, "%52[^\t ]%n", name, &rest) && scanDecimal(rest, &value);
      break;
    case SymbolBlock::kTimer:
    case SymbolBlock::kMessages:
      matched = scanName(line, "#define %52[^\t ]%n", name, &rest) && scanHex(rest, &value);
      break;
    case SymbolBlock::kConstant:
      matched = scanName(line, "#define %52[^\t ]%n", name, &rest) &&
                (scanHex(rest, &value) || scanDecimal(rest, &value));
      break;
  }
  return matched ? addSymbol(buckets, name, value) : 0;
}

uint32_t readSymbolBlock(std::FILE* file, SymbolBlock block, Buckets& buckets) {
  const BlockSpec& markers = specOf(block);
  char line[kLineBytes];
  bool inside = false;
  while (std::fgets(line, sizeof line, file) != nullptr) {
    if (!inside) {
      inside = startsWith(line, markers.startMarker);
      continue;
    }
    if (uint32_t result = parseSymbolLine(block, line, buckets); result != 0) return result;
    if (startsWith(line, markers.endMarker)) break;
  }
  return 0;
}

uint32_t readSymbolBlock(const char* path, SymbolBlock block, Buckets& buckets) {
  if (path == nullptr) {
    return msgDescErrorWord(kMsgDescLayerDefinition, specOf(block).readFunction,
                            kMsgDescErrorNullPointer);
  }
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    return msgDescErrorWord(kMsgDescLayerDefinition, kReadBlockFunction, kMsgDescErrorOpenFile);
  }
  const uint32_t result = readSymbolBlock(file, block, buckets);
  std::fclose(file);
  return result;
}

uint32_t readSymbolFile(const char* path, Buckets& buckets) {
  for (SymbolBlock block : {SymbolBlock::kProcess, SymbolBlock::kTimer, SymbolBlock::kMessages,
                            SymbolBlock::kConstant}) {
    if (uint32_t result = readSymbolBlock(path, block, buckets); result != 0) return result;
  }
  // Names the modules use for processes that symbol.def knows under other
  // names; appended, so a name the file defines itself keeps its value.
  static const char* const kAliases[][2] = {
      {"PROCESS_PC", "PROCESS_MIS"},
      {"PROCESS_MM", "PROCESS_CMM"},
      {"PROCESS_SIM", "PROCESS_SMCPROC"},
      {"RCV_PROCESS", "PROCESS_EDP"},
  };
  for (const auto& alias : kAliases) {
    // An alias whose source is missing is left out rather than given a
    // made-up value.
    const t_vadedov_DefElmt* source = findSymbol(buckets, alias[1]);
    if (source == nullptr) continue;
    if (uint32_t result = addSymbol(buckets, alias[0], source->v_Value); result != 0) return result;
  }
  return 0;
}

}  // namespace zor::msgdesc
