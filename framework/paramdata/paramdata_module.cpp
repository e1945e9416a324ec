// paramdata.so: the frame, the start-up entry, the file extensions of the
// section kinds, the parameter files, and the exports kept for callers of
// the older interface (dva0_...), which do nothing.
#include <array>

#include "paramdata_state.h"
#include "zor/framework/module_frame.h"
#include "zor/framework/testcore.h"

// Declared ahead so the start-up entry can hand out its address; it clears the section context of
// the calling link handle.
ZOR_MODULE_EXPORT uint32_t dva1_05ResetContext(uint32_t ignored);

namespace {

using zor::framework::BoundMethod;
using VersionFn = uint32_t (*)(void);

// One extension per section kind, indexed by section number; the start-up entry copies them into
// vg_Prefixe, where dva1_13WriteFileParameters looks them up.
constexpr std::array<const char*, zor::framework::kSectionCount> kExtensions{
    ".rad", ".oam", ".kbd", ".tra", ".sr",  ".htk", ".ldn", ".lrn", ".aud", ".bat",
    ".sav", ".sim", ".stp", ".stg", ".adr", ".clk", ".org", ".dbg", ".ime", ".pat",
    ".cal", ".mel", ".dom", ".bk",  ".sec", ".con", ".gam", ".dlk", ".wap", ".wpc",
    ".dta", ".mis", ".fus", ".vas", ".blu", ".spr", ".gap", ".gst", ".prd", ".ema"};

// Calling a binding yields the named testcore function, which is then called with the real
// arguments.
BoundMethod<Dv03ChecksumFn> checksum{"testcore", "dv03_00Checksum"};
BoundMethod<Dv04WriteParametersFileFn> writeParametersFile{"testcore",
                                                           "dv04_04WriteParametersFile"};
BoundMethod<Dv04ReadParametersFileFn> readParametersFile{"testcore", "dv04_05ReadParametersFile"};

// testcore and testmain must be of version 1 or later.
int checkVersions() {
  // Both modules must export Version and Revision, and Version must report at least 1. The first
  // module that fails makes the check return 1. Revision is called, but its value is never
  // compared.
  const char* modules[] = {"testcore", "testmain"};
  for (const char* module : modules) {
    auto version = zor::framework::bindModuleMethod<VersionFn>(module, "Version");
    auto revision = zor::framework::bindModuleMethod<VersionFn>(module, "Revision");
    if (version == nullptr || revision == nullptr || version() < 1) return 1;
    revision();
  }
  return 0;
}

}  // namespace

// The file extension of each section kind, filled at start-up.
extern "C" {
// Stays all null until dva0_00IntGenericDriver runs, so dva1_13WriteFileParameters refuses every
// section kind before start-up.
__attribute__((visibility("default"))) const char* vg_Prefixe[40] = {};
}

// Registers the module under its paramdata name, with checkVersions as the hook that vets testcore
// and testmain.
ZOR_MODULE_FRAME(zor::framework::kParamdataModuleName, 1, 0,
                 (zor::framework::ModuleHooks{.checkVersions = &checkVersions}))

ZOR_MODULE_EXPORT uint32_t dva0_00IntGenericDriver(Dva1ResetContextFn* resetFunction) {
  for (size_t i = 0; i < kExtensions.size(); ++i) vg_Prefixe[i] = kExtensions[i];
  // Drops the cached size and address of every section on every handle, so each first transfer
  // after start-up asks the phone again.
  zor::paramdata::clearAllHandles();
  // A caller that does not want the reset function passes null.
  if (resetFunction != nullptr) *resetFunction = &dva1_05ResetContext;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t dva1_13WriteFileParameters(uint16_t fileNumber, uint8_t* buffer,
                                                      uint16_t sizeBytes, uint8_t sectionKind) {
  zor::exchange::TraceScope trace("dva1_13WriteFileParameters");
  // A section number of kSectionCount or more, or any kind before start-up filled the table, gives
  // the bad-section code under export 13, and the buffer is left as it was.
  if (!zor::paramdata::validSection(sectionKind) || vg_Prefixe[sectionKind] == nullptr)
    return zor::exchange::composeResult(zor::paramdata::exchangeId(13),
                                        zor::framework::kParamdataBadSection, 0, 0);
  // Byte 0 receives the checksum of the bytes after it. For sizeBytes 10 it covers bytes 1 to 9.
  // The sizeBytes check keeps sizeBytes - 1 from wrapping when sizeBytes is 0.
  if (buffer != nullptr && sizeBytes > 0) buffer[0] = checksum()(buffer + 1, sizeBytes - 1u);
  // The buffer goes out, checksum included, together with the file number and the kind's
  // extension.
  return writeParametersFile()(0, 0, fileNumber, buffer, sizeBytes, vg_Prefixe[sectionKind]);
}

ZOR_MODULE_EXPORT uint32_t dva1_14ReadFileParameters(const char* fileName, uint8_t* buffer,
                                                     uint16_t sizeBytes, uint32_t /*ignored*/) {
  zor::exchange::TraceScope trace("dva1_14ReadFileParameters");
  // Forwarded to testcore; the fourth argument plays no part.
  return readParametersFile()(fileName, buffer, sizeBytes);
}

// Kept for callers of the older interface; they do nothing.
ZOR_MODULE_EXPORT uint32_t dva1_19ResetSection(uint32_t, uint32_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_70SetDelayMeasBattDrop(uint32_t, uint32_t) {
  return 0;
}
// Like the other dva0_ exports here, it never writes its out-pointers, so callers keep whatever
// those already held.
ZOR_MODULE_EXPORT uint32_t dva0_01ReadSizeAndRamAddress(uint32_t, uint8_t, uint16_t*, uint32_t*) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_11ReadAdjustedParameters(uint32_t, uint8_t*, uint8_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_12WriteAdjustedParameters(uint32_t, uint8_t*, uint8_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_13WriteFileParameters(uint16_t, uint8_t*, uint16_t, uint8_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_14ReadFileParameters(const char*, uint8_t*, uint16_t, uint32_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_16ReadDefaultParameters(uint32_t, uint8_t*, uint8_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_17ReadRamParameters(uint32_t, uint8_t*, uint8_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_18WriteRamParameters(uint32_t, uint8_t*, uint8_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_19ResetSection(uint32_t, uint32_t) {
  return 0;
}
ZOR_MODULE_EXPORT uint32_t dva0_20ReadAdjustedParametersWithoutRam(uint32_t, uint8_t*, uint8_t) {
  return 0;
}
