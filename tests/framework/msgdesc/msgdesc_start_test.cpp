// Start-up, symbol lookups, the type side's switch, error reports and the
// project's own definition files, through msgdesc.so.
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "msgdesc_fixture.h"

namespace zor::test {
namespace {

using namespace zor::framework;

// The error word a lookup returns for a name that is not defined: definition layer, function 11.
constexpr uint32_t kNotFound = msgDescErrorWord(kMsgDescLayerDefinition, 11, kMsgDescErrorNotFound);

TEST_F(MsgDescTest, SymbolBlocksFollowTheirLinePatterns) {
  ASSERT_EQ(start(), 0u);
  struct Case {
    const char* name;
    uint32_t value;  // ~0u: not defined
  };
  const Case cases[] = {
      {"PROCESS_MIS", 12},         {"PROCESS_PC", 12},  // alias of PROCESS_MIS
      {"PROCESS_VYR", 2},                               // the first definition wins
      {"PROCESS_SKIPPED", ~0u},                         // "#define" line in the Process block
      {"RCV_PROCESS", 0xFFFFFFFC},                      // alias of PROCESS_EDP = -4
      {"TIMER_ONE", 0x10},         {"VYR_MAIN_EVENT", 258},
      {"VYR_DECIMAL", ~0u},  // decimal in the Messages block
      {"MSG-WITH-DASH", 7},  // stored and found in bucket 0
      {"CONST_HEX", 0x20},         {"CONST_DEC", 33},
      {"PROCESS_SIM", ~0u},  // alias without a source is left out
  };
  for (const Case& c : cases) {
    uint32_t value = 0xABCD;
    // Every name is looked up through dvg2_04GetTimerValue, whatever block it was defined in. A
    // lookup that fails must leave the preset 0xABCD in place.
    const uint32_t result = dvg2_04GetTimerValue(c.name, &value);
    if (c.value == ~0u) {
      EXPECT_EQ(result, kNotFound) << c.name;
      EXPECT_EQ(value, 0xABCDu) << c.name;
    } else {
      EXPECT_EQ(result, 0u) << c.name;
      EXPECT_EQ(value, c.value) << c.name;
    }
  }
  uint16_t process = 0;
  ASSERT_EQ(dvg2_02GetProcessValue("RCV_PROCESS", &process), 0u);
  // The 16-bit process lookup keeps the low half of 0xFFFFFFFC, which is 0xFFFC.
  EXPECT_EQ(process, 0xFFFC);
  EXPECT_EQ(dvg2_03GetOperationTypeValue(nullptr, &process),
            msgDescErrorWord(kMsgDescLayerAccess, 3, kMsgDescErrorNullPointer));
}

TEST_F(MsgDescTest, ANameTheFileDefinesKeepsItsValueOverAnAlias) {
  // Here the file itself defines PROCESS_PC as 12, so the alias from PROCESS_MIS, which is 1 in
  // this file, does not replace it.
  ASSERT_EQ(start(kTestSymbolTop, "/* Process\nPROCESS_PC 12\nPROCESS_MIS 1\n*/\n"), 0u);
  uint16_t value = 0;
  ASSERT_EQ(dvg2_02GetProcessValue("PROCESS_PC", &value), 0u);
  EXPECT_EQ(value, 12);
}

TEST_F(MsgDescTest, MissingTypeFileFailsBeforeTheDefinitionsAreRead) {
  // Without symbol.top, start fails in the type layer with an open-file error. Afterwards lookups
  // are refused as not initialised, and the initialised flag stays 0.
  EXPECT_EQ(start(nullptr), msgDescErrorWord(kMsgDescLayerType, 0, kMsgDescErrorOpenFile));
  uint16_t value = 0;
  EXPECT_EQ(dvg2_02GetProcessValue("PROCESS_MIS", &value),
            msgDescErrorWord(kMsgDescLayerAccess, 2, kMsgDescErrorNotInitialised));
  EXPECT_EQ(v_vadedov_DllTopIsInitialized, 0);
}

TEST_F(MsgDescTest, MalformedTypeFileFailsAndItsTraceNamesTheSpot) {
  EXPECT_EQ(start("struct t_X {\n  u16 v_A;\n  t_Nope v_B;\n};\n"),
            msgDescErrorWord(kMsgDescLayerType, 0, kMsgDescErrorParameters));
  std::ifstream trace(file("top_msg.txt"));
  std::stringstream text;
  text << trace.rdbuf();
  EXPECT_NE(text.str().find("symbol.top:3:3: unknown type 't_Nope'"), std::string::npos)
      << text.str();
}

TEST_F(MsgDescTest, MissingDefinitionFileLeavesStructureAccessRefused) {
  // The type file loads but the definition file is missing, so start fails in the definition layer
  // and structure access stays refused.
  EXPECT_EQ(start(kTestSymbolTop, nullptr),
            msgDescErrorWord(kMsgDescLayerDefinition, 5, kMsgDescErrorOpenFile));
  uint32_t size = 0;
  EXPECT_EQ(dvg2_06GetSizeOfStruct("t_MsgHeader", &size),
            msgDescErrorWord(kMsgDescLayerAccess, 6, kMsgDescErrorNotInitialised));
}

TEST_F(MsgDescTest, TheTypeSideClosesAndReopens) {
  ASSERT_EQ(start(), 0u);
  uint32_t size = 0;
  // Mode 1 closes the type side, so size and allocation are refused and a refused allocation
  // writes null. Mode 0 opens it again, and the 4-field header then reports 8 bytes.
  ASSERT_EQ(dvg2_25SetDllTopMode(1), 0u);
  EXPECT_EQ(dvg2_06GetSizeOfStruct("t_MsgHeader", &size),
            msgDescErrorWord(kMsgDescLayerAccess, 6, kMsgDescErrorTypeSideClosed));
  void* structure = &size;
  EXPECT_EQ(dvg2_18StructAlloc("t_MsgHeader", &structure),
            msgDescErrorWord(kMsgDescLayerAccess, 18, kMsgDescErrorTypeSideClosed));
  EXPECT_EQ(structure, nullptr);
  ASSERT_EQ(dvg2_25SetDllTopMode(0), 0u);
  ASSERT_EQ(dvg2_06GetSizeOfStruct("t_MsgHeader", &size), 0u);
  EXPECT_EQ(size, 8u);
}

// Globals, because the callback receives nothing but the record.
t_vadedov_ErrorRecord lastRecord;
int callbackCalls = 0;
void recordError(t_vadedov_ErrorRecord* record) {
  lastRecord = *record;
  ++callbackCalls;
}

TEST_F(MsgDescTest, ErrorReportsReachTheCallbackAndTheLog) {
  ASSERT_EQ(start(), 0u);
  ASSERT_EQ(dvg2_14SetErrCallback(&recordError), 0u);
  callbackCalls = 0;
  // An error word of 0 does not reach the callback, and the call returns 0.
  EXPECT_EQ(dvg2_15RunErrCallback(7, 0, "unit.c", 10), 0u);
  EXPECT_EQ(callbackCalls, 0);
  const uint32_t word = msgDescErrorWord(kMsgDescLayerType, 11, kMsgDescErrorLimit);
  // A non-zero word calls the callback once and returns the access layer's "reported" word for
  // function 15.
  EXPECT_EQ(dvg2_15RunErrCallback(9, word, "..\\srce\\unit.c", 42),
            msgDescErrorWord(kMsgDescLayerAccess, 15, kMsgDescErrorReported));
  ASSERT_EQ(callbackCalls, 1);
  EXPECT_STREQ(lastRecord.a_File, "..\\srce\\unit.c");
  EXPECT_EQ(lastRecord.v_Line, 42u);
  EXPECT_EQ(lastRecord.v_Macro, 9u);

  char text[kMsgDescErrorTextBytes];
  // Flag 1 gives the one-line form. Flag 0 gives the long form, which names the macro and decodes
  // the layer, the function and the error text of the word.
  ASSERT_EQ(dvg2_16FormatErrString(&lastRecord, text, 1), 0u);
  EXPECT_STREQ(text, "Error ..\\srce\\unit.c (42) = 0x030B3900");
  ASSERT_EQ(dvg2_16FormatErrString(&lastRecord, text, 0), 0u);
  EXPECT_STREQ(
      text,
      "PC EMBEDDED FATAL ERROR\n-----------------------\nFile  : ..\\srce\\unit.c\n"
      "Line  : 42\nMacro : 'MC_VADEDOV_SETN_STRUCT_FIELD'\nError : 0x030B3900\n\n"
      "....... Decoding .......\nFile dvg3pcembftop\nFunction : "
      "dvg3_11UpdatePropertyOffset\nError : VYR_ERROR_LIMIT_REACHED - Array limit reached\n");
  // A word that cannot be decoded still formats; its long form says the error cannot be decoded.
  lastRecord.v_Error = 0x09000000;
  ASSERT_EQ(dvg2_16FormatErrString(&lastRecord, text, 0), 0u);
  EXPECT_NE(std::string(text).find("Impossible to decode error !"), std::string::npos);

  // The log is read only after exit has flushed it.
  dvg2_01PcEmbExit();  // flushes and closes the log
  std::ifstream log(file("pcembind.log"));
  std::stringstream logText;
  logText << log.rdbuf();
  EXPECT_NE(logText.str().find("\n -> Error ..\\srce\\unit.c (42) = 0x030B3900\n"),
            std::string::npos)
      << logText.str();
}

// Ten threads at once, each with its own index variable of the same name,
// each writing and reading its own structure: every one sees its own values.
TEST_F(MsgDescTest, TenThreadsKeepTheirOwnIndexVariables) {
  ASSERT_EQ(start(), 0u);
  constexpr int kThreads = 10;
  constexpr int kRounds = 200;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread allocates its own structure and registers vl_SlotIndex under its own key, 0x100
    // + t. It counts its failures only in its own element of failures.
    threads.emplace_back([t, &failures] {
      void* message = nullptr;
      if (dvg2_18StructAlloc("t_TestReqPcSc", &message) != 0) {
        ++failures[t];
        return;
      }
      int32_t slot = 0;
      if (dvg2_13SetAsIndice("vl_SlotIndex", &slot, 0x100 + t) != 0) ++failures[t];
      for (int round = 0; round < kRounds; ++round) {
        // The slot cycles through 0-3. The largest id, 9 * 1000 + 199 = 9199, fits in the u16
        // v_Id.
        slot = (t + round) % 4;
        const int32_t id = t * 1000 + round;
        uint16_t read = 0;
        if (dvg2_21SetNumFieldValueToStruct("t_TestReqPcSc", message,
                                            "a_SlotResource[vl_SlotIndex].v_Id", id) != 0 ||
            dvg2_07GetFieldValueFromStruct("t_TestReqPcSc", message,
                                           "a_SlotResource[vl_SlotIndex].v_Id", &read) != 0 ||
            read != static_cast<uint16_t>(id)) {
          ++failures[t];
        }
        uint16_t direct = 0;
        // A raw check of the same field: slots are 4 bytes apart from offset 8, and v_Id is their
        // first field.
        std::memcpy(&direct, static_cast<uint8_t*>(message) + 8 + 4 * slot, 2);
        if (direct != static_cast<uint16_t>(id)) ++failures[t];
      }
      if (dvg2_22UnsetIndice(0x100 + t) != 0) ++failures[t];
      dvg2_24StructFree(message);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
}

// The station's own definition files: every message begins with the header
// at the offsets the message link reads, and the names the drivers use exist.
TEST_F(MsgDescTest, TheProjectDefinitionFilesDescribeEveryMessage) {
  ASSERT_EQ(start(readFile(ZOR_DEFINITIONS_DIR "/symbol.top").c_str(),
                  readFile(ZOR_DEFINITIONS_DIR "/symbol.def").c_str()),
            0u);
  const char* headerFields[] = {"s_MsgHeader.v_Length", "s_MsgHeader.s_Transmitter",
                                "s_MsgHeader.s_Receiver", "s_MsgHeader.v_OperationType"};
  const std::string text = readFile(ZOR_DEFINITIONS_DIR "/symbol.top");
  std::istringstream lines(text);
  std::string line;
  int messages = 0;
  while (std::getline(lines, line)) {
    // Only lines that start with "struct " at column 0 are looked at. The name runs from column 7
    // to the next space.
    if (line.rfind("struct ", 0) != 0) continue;
    const std::string name = line.substr(7, line.find(' ', 7) - 7);
    // A structure counts as a message when its name ends in one of the listed suffixes or is the
    // trace-error structure. The size check keeps names no longer than a suffix out.
    const bool message = name.size() > 4 && (name.ends_with("PcSc") || name.ends_with("ScPc") ||
                                             name.ends_with("Req") || name.ends_with("Cnf") ||
                                             name == "t_tra_TraceError");
    if (!message) continue;
    ++messages;
    void* structure = nullptr;
    ASSERT_EQ(dvg2_18StructAlloc(name.c_str(), &structure), 0u) << name;
    for (int i = 0; i < 4; ++i) {
      void* field = nullptr;
      ASSERT_EQ(dvg2_12GetPtrToStructField(name.c_str(), structure, headerFields[i], &field), 0u);
      // The four header fields must sit at offsets 0, 2, 4 and 6 of every message.
      EXPECT_EQ(static_cast<uint8_t*>(field) - static_cast<uint8_t*>(structure), 2 * i) << name;
    }
    dvg2_24StructFree(structure);
  }
  EXPECT_GT(messages, 15);
  // Each of these names, process names included, must be found by the operation-type lookup.
  for (const char* name : {"PROCESS_PC", "PROCESS_VYR", "PROCESS_ENV", "PROCESS_PMG", "PROCESS_MIS",
                           "PROCESS_TD_SC", "VYR_MAIN_EVENT", "VYR_MAIN_ACTIVATION",
                           "MOBI_PMG_VYR_UPDATE_SECTION_CNF", "TRA_ERR_SEND_TO_PC"}) {
    uint16_t value = 0;
    EXPECT_EQ(dvg2_03GetOperationTypeValue(name, &value), 0u) << name;
  }
}

}  // namespace
}  // namespace zor::test
