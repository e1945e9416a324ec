/*
 * FakeNvPhone stores itself as the single current phone in a function-local static when
 * constructed and clears it when destroyed. calls() returns NvLibraryCalls built from captureless
 * lambdas that reach the phone through current(), so they work only while one phone is alive. The
 * setup methods fill blocks and sections, and resolve hands out framework functions by name from a
 * fixed table, each recording its effects in the phone's counters. Writing parameter files needs a
 * prior dv04_25SetParametersFileDirectory call, because an empty directory makes dva1_13 fail.
 */
#pragma once
// nvstore and the test framework as the NV keeper sees them, played by plain
// functions over one fake phone: NV blocks (each valid or not), the
// calibration sections its test process serves, and parameter files kept
// in the directory the calling thread named, named by port number and
// extension only. One FakeNvPhone at a time.
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "nv/nv_libraries.h"
#include "nv/nv_sections.h"
#include "zor/framework/msglink.h"

namespace zor::test {

struct FakeNvPhone {
  bool opens = true;                                 // InitNVComm
  std::string production = "A1B2";                   // ReadProductionParam
  std::map<uint32_t, std::vector<uint8_t>> blocks;   // 2048 bytes each
  std::map<uint8_t, std::vector<uint8_t>> sections;  // what the test process serves
  int failWritesFrom = -1;                           // this and later dva1_12 calls fail
  std::vector<std::string> missing;                  // functions the resolver does not find

  // What happened.
  int nvOpen = 0;                                   // InitNVComm calls not yet closed
  std::vector<uint8_t> sectionsRead;                // dva1_11, in order
  std::map<uint8_t, std::vector<uint8_t>> written;  // dva1_12
  // Counts dva1_12 calls only while failWritesFrom is set, because the comparison short-circuits
  // when failWritesFrom is negative.
  int writes = 0;
  // inits counts calls to dv11_13InitVyrVar; started and stopped count framework starts and stops.
  int started = 0, stopped = 0, inits = 0;
  // Set by dv04_25; left empty, it makes every parameter file write fail.
  std::string fileDirectory;

  static FakeNvPhone*& current() {
    static FakeNvPhone* phone = nullptr;
    return phone;
  }
  // Constructing a second phone replaces the pointer, and destroying any phone sets it to null.
  FakeNvPhone() { current() = this; }
  ~FakeNvPhone() { current() = nullptr; }

  // A block whose data (after the 4-byte word) is `fill`, i+fill...
  void setBlock(uint32_t address, uint8_t fill, bool valid = true) {
    std::vector<uint8_t> block(nv::kNvBlockBytes);
    // The first four bytes stay zero and byte i is i + fill truncated to 8 bits, so fill 0x10
    // gives 0x14 at byte 4.
    for (size_t i = 4; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i + fill);
    // A nonzero first byte is how an invalid block is represented.
    if (!valid) block[0] = 1;
    blocks[address] = block;
  }
  void setDigits(const char* digits, bool valid = true) {
    // The digits follow a zero word and the rest of the block is 0xEE; an invalid block sets the
    // top bit of the word's last byte.
    std::vector<uint8_t> block(nv::kNvBlockBytes, 0xEE);
    std::memset(block.data(), 0, 4);
    std::memcpy(block.data() + 4, digits, nv::kProductDigitCount);
    if (!valid) block[3] = 0x80;
    blocks[nv::kProductDigitsBlock] = block;
  }
  void setSection(uint8_t number, size_t size, uint8_t fill) {
    std::vector<uint8_t> bytes(size);
    // Byte i is i * 3 + fill, taken modulo 256.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 3 + fill);
    sections[number] = bytes;
  }

  static nv::NvLibraryCalls calls() {
    nv::NvLibraryCalls c;
    c.initNvComm = [](const char*) {
      // With opens false, InitNVComm returns 0 and no open link is counted.
      if (!current()->opens) return 0;
      ++current()->nvOpen;
      return 1;
    };
    c.readProductionParam = [](char* buffer, int size) {
      // snprintf cuts the production text to size - 1 characters and NUL-terminates it when size
      // is positive.
      std::snprintf(buffer, static_cast<size_t>(size), "%s", current()->production.c_str());
      return 1;
    };
    c.readNvParam = [](uint32_t address, int size, uint8_t* buffer) {
      auto found = current()->blocks.find(address);
      // An unknown address returns 0. A known one copies size bytes, so size must not exceed the
      // stored block.
      if (found == current()->blocks.end()) return 0;
      std::memcpy(buffer, found->second.data(), static_cast<size_t>(size));
      return 1;
    };
    c.closeNvComm = [] { --current()->nvOpen; };
    // Returns the new count, so the first start returns 1.
    c.startFramework = [] { return ++current()->started; };
    c.stopFramework = [] { ++current()->stopped; };
    // Static, so the pointer placed in frameworkResolver stays valid after calls() returns.
    static FrameworkResolverFn resolver = &resolve;
    c.frameworkResolver = &resolver;
    return c;
  }

 private:
  static void* resolve(const char* module, const char* function) {
    const std::string name = function;
    // Names listed in missing resolve to null before the table is consulted.
    for (const auto& gone : current()->missing)
      if (gone == name) return nullptr;
    // Unary plus turns each captureless lambda into a function pointer before the cast to void*,
    // and a caller must cast it back to the same signature.
    static const std::map<std::string, void*> table = {
        {"dv11_13InitVyrVar", reinterpret_cast<void*>(+[] { ++current()->inits; })},
        {"HML3_6OpenComPort",
         reinterpret_cast<void*>(+[](st_hml_PortName, uint32_t, uint32_t) { return 0u; })},
        {"HML3_1Close", reinterpret_cast<void*>(+[] { return 0u; })},
        {"dv11_12TransmissionPing",
         reinterpret_cast<void*>(+[](uint32_t, uint16_t) { return 0u; })},
        {"dva1_11ReadAdjustedParameters",
         reinterpret_cast<void*>(+[](uint32_t, uint8_t* buffer, uint8_t section) {
           auto found = current()->sections.find(section);
           // A section the test process does not serve returns 1 and is not recorded as read.
           if (found == current()->sections.end()) return 1u;
           current()->sectionsRead.push_back(section);
           // The whole stored section is copied, whatever the size of the caller's buffer.
           std::memcpy(buffer, found->second.data(), found->second.size());
           return 0u;
         })},
        {"dva1_12WriteAdjustedParameters",
         reinterpret_cast<void*>(+[](uint32_t, uint8_t* buffer, uint8_t section) {
           FakeNvPhone& phone = *current();
           // Counting from 0, write number failWritesFrom and every later one fail, so 1 lets the
           // first write succeed and fails the second.
           if (phone.failWritesFrom >= 0 && phone.writes++ >= phone.failWritesFrom) return 1u;
           // The written size depends only on the section number: 6864 for section 0, 24 for
           // section 18, and 132 otherwise.
           const size_t size = section == 0 ? 6864 : section == 18 ? 24 : 132;
           phone.written[section].assign(buffer, buffer + size);
           return 0u;
         })},
        {"dv04_25SetParametersFileDirectory", reinterpret_cast<void*>(+[](const char* directory) {
           current()->fileDirectory = directory;
           return 0u;
         })},
        {"dva1_13WriteFileParameters", reinterpret_cast<void*>(+[](uint16_t number, uint8_t* buffer,
                                                                   uint16_t size, uint8_t section) {
           const std::string& directory = current()->fileDirectory;
           if (directory.empty()) return 1u;
           // Port number 41 with section 18 writes c41.ime in the chosen directory.
           std::ofstream out(directory + "/c" + std::to_string(number) + extension(section),
                             std::ios::binary);
           out.write(reinterpret_cast<const char*>(buffer), size);
           return out ? 0u : 1u;
         })},
        {"dva1_14ReadFileParameters",
         reinterpret_cast<void*>(+[](const char* path, uint8_t* buffer, uint16_t size, uint32_t) {
           std::ifstream in(path, std::ios::binary);
           in.read(reinterpret_cast<char*>(buffer), size);
           // Only a read of the full size counts as success, so a shorter file fails.
           return in.gcount() == size ? 0u : 1u;
         })},
    };
    (void)module;
    auto found = table.find(name);
    // Any name not in the table resolves to null.
    return found == table.end() ? nullptr : found->second;
  }
  static std::string extension(uint8_t section) {
    return section == 0 ? ".rad" : section == 18 ? ".ime" : ".pat";
  }
};

}  // namespace zor::test
