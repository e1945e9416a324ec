/*
 * Turns an error record into text. The short form is a single snprintf line. The long form adds a
 * header with the file, the line and the macro name from kMacros, then decode splits the error
 * word: the top byte is the layer, the next byte the function, the third byte the error. The layer
 * picks the file title and the function-name table, and the error text comes from kErrors,
 * filtered by layerKnowsError. Output is cut to the caller's capacity.
 */
#include "error_report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace zor::msgdesc {

namespace {

struct Named {
  uint32_t number;
  const char* name;
};

// Linear search that returns the first entry with that number, or `otherwise`.
template <size_t N>
const char* lookup(const Named (&table)[N], uint32_t number, const char* otherwise) {
  for (const Named& entry : table) {
    if (entry.number == number) return entry.name;
  }
  return otherwise;
}

// Number 16 has no entry, so it is reported as "'Unknown ?!?'".
constexpr Named kMacros[] = {
    {1, "'MC_VADEDOV_PCEMB_INIT'"},         {2, "'MC_VADEDOV_GET_PROCESS'"},
    {3, "'MC_VADEDOV_GET_TIMER'"},          {4, "'MC_VADEDOV_GET_OPERATION_TYPE'"},
    {5, "'MC_VADEDOV_GET_CONSTANT'"},       {6, "'MC_VADEDOV_GET_SIZE_OF_STRUCT'"},
    {7, "'MC_VADEDOV_GET_STRUCT_FIELD'"},   {8, "'MC_VADEDOV_SET_STRUCT_FIELD'"},
    {9, "'MC_VADEDOV_SETN_STRUCT_FIELD'"},  {10, "'MC_VADEDOV_SWAP_VALUE'"},
    {11, "'MC_VADEDOV_SWAP_STRUCT_FIELD'"}, {12, "'MC_VADEDOV_SET_AS_INDICE'"},
    {13, "'MC_VADEDOV_STRUCT_ALLOC'"},      {14, "'MC_VADEDOV_GET_STRUCT_FIELD_PTR'"},
    {15, "'MC_VADEDOV_UNSET_INDICE'"},      {17, "'MC_VADEDOV_STRUCT_FREE'"},
    {18, "'MC_VADEDOV_SET_DLLTOP_MODE'"},
};

// Shared by all layers; layerKnowsError decides which of these texts a given layer may show.
constexpr Named kErrors[] = {
    {0, "VYR_ERROR_OFF - No error"},
    {7, "VYR_ERROR_PARAMETERS - Function used with bad parameters "},
    {26, "VYR_ERROR_OPERATION_NOT_ALLOWED - Operation unauthorized"},
    {34, "VYR_ERROR_ALLOCATE_RAM - Fail to allocate memory"},
    {52, "VYR_ERROR_OPEN_FILE - Fail to open file"},
    {53, "VYR_ERROR_NULL_POINTER - Try to use NULL pointer"},
    {54, "VYR_ERROR_ELMT_NOT_FOUND - Try to access to unreferenced symbol"},
    {55, "VYR_ERROR_BAD_ALIGNEMENT - Bad symbol alignement"},
    {56, "VYR_ERROR_TYPE_UNKNOWN - Type of symbol unknown"},
    {57, "VYR_ERROR_LIMIT_REACHED - Array limit reached"},
    {65, "VYR_ERROR_PCEMB_INIT_ERROR - Inter-dependence not initialized"},
    {66, "VYR_ERROR_PCEMB_DLLTOP_USED - Impossible to use DLL TOP API "},
};

// Numbers missing from these tables, such as 16, decode as "unknown function".
constexpr Named kAccessFunctions[] = {
    {0, "dvg2_00PcEmbInit"},
    {1, "dvg2_01PcEmbExit"},
    {2, "dvg2_02GetProcessValue"},
    {3, "dvg2_03GetOperationTypeValue"},
    {4, "dvg2_04GetTimerValue"},
    {5, "dvg2_05GetConstantValue"},
    {6, "dvg2_06GetSizeOfStruct"},
    {7, "dvg2_07GetFieldValueFromStruct"},
    {8, "dvg2_08SetFieldValueToStruct"},
    {9, "dvg2_09SwapFieldValueFromStruct"},
    {10, "dvg2_10SetFctSwapValue"},
    {11, "dvg2_11RunFctSwapValue"},
    {12, "dvg2_12GetPtrToFieldStruct"},
    {13, "dvg2_13SetErrCallback"},
    {14, "dvg2_14RunErrCallback"},
    {15, "dvg2_15FormatErrString"},
    {18, "dvg2_18StructAlloc"},
    {21, "dvg2_21SetNumFieldValueToStruct"},
    {22, "dvg2_22UnsetIndice"},
    {24, "dvg2_24StructFree"},
    {25, "dvg2_25SetDllTopMode"},
};

constexpr Named kTypeFunctions[] = {
    {0, "dvg3_00Init"},
    {1, "dvg3_01Exit"},
    {2, "dvg3_02GetSizeOfTopElmt"},
    {3, "dvg3_03GetStructFieldProperty"},
    {4, "dvg3_04__GetStructFieldProperty"},
    {5, "dvg3_05ExtractFieldName"},
    {6, "dvg3_06FillFieldProperty"},
    {7, "dvg3_07GetFieldValueFromStruct"},
    {8, "dvg3_08SetFieldValueToStruct"},
    {9, "dvg3_09SwapFieldValueFromStruct"},
    {10, "dvg3_10ManageIndiceList"},
    {11, "dvg3_11UpdatePropertyOffset"},
    {12, "dvg3_12SetNumFieldValueToStruct"},
};

constexpr Named kDefinitionFunctions[] = {
    {0, "dvg4_00Init"},
    {1, "dvg4_01Exit"},
    {2, "dvg4_02ReadProcessFromFile"},
    {3, "dvg4_03ReadTimerFromFile"},
    {4, "dvg4_04ReadOpTypeFromFile"},
    {5, "dvg4_05ReadBlockFromFile"},
    {6, "dvg4_06ParseProcessLine"},
    {7, "dvg4_07ParseTimerLine"},
    {8, "dvg4_08ParseOpTypeLine"},
    {9, "dvg4_09HashName"},
    {10, "dvg4_10AddElmt"},
    {11, "dvg4_11SeekElmt"},
    {12, "dvg4_12KillElmt"},
    {13, "dvg4_13ReadConstantFromFile"},
    {14, "dvg4_14ParseConstantLine"},
};

// The error numbers each layer's decoder has a text for.
bool layerKnowsError(uint32_t layer, uint32_t error) {
  // For example, error 57 is named only for layer 3 and shows as "Unknown error" in layers 2 and
  // 4; decode never reaches the default branch with layers other than 4.
  switch (layer) {
    case 2:
      return error == 0 || error == 53 || error == 65 || error == 66;
    case 3:
      return error == 0 || error == 7 || error == 26 || error == 34 || (error >= 52 && error <= 57);
    default:
      return error == 0 || error == 7 || error == 34 || (error >= 52 && error <= 54);
  }
}

std::string decode(uint32_t word) {
  // The low byte of the word is ignored; word 0x040A2200 gives layer 4, function 10
  // "dvg4_10AddElmt" and error 0x22 = 34, the allocation text.
  const uint32_t layer = word >> 24;
  const uint32_t function = (word >> 16) & 0xFF;
  const uint32_t error = (word >> 8) & 0xFF;
  const char* title = nullptr;
  const char* functionName = nullptr;
  switch (layer) {
    case 2:
      title = "File dvg2pcemb";
      functionName = lookup(kAccessFunctions, function, "unknown function");
      break;
    case 3:
      title = "File dvg3pcembftop";
      functionName = lookup(kTypeFunctions, function, "unknown function");
      break;
    case 4:
      title = "File : dvg4pcembfdef";
      functionName = lookup(kDefinitionFunctions, function, "unknown function");
      break;
    default:
      // Layers other than 2, 3 and 4 give this single line, with no title or function.
      return "Impossible to decode error !\n";
  }
  const char* errorText =
      layerKnowsError(layer, error) ? lookup(kErrors, error, "Unknown error") : "Unknown error";
  return std::string(title) + "\nFunction : " + functionName + "\nError : " + errorText + "\n";
}

void copyText(const std::string& text, char* out, size_t capacity) {
  // Capacity 0 writes nothing; otherwise at most capacity − 1 characters are copied, followed by
  // '\0'.
  if (capacity == 0) return;
  const size_t length = std::min(text.size(), capacity - 1);
  text.copy(out, length);
  out[length] = '\0';
}

}  // namespace

void formatShortReport(const t_vadedov_ErrorRecord& record, char* text, size_t capacity) {
  // "%.*s" with strnlen stops at the size of a_File even if it has no terminator; snprintf cuts
  // the line to capacity.
  std::snprintf(text, capacity, "%s%.*s (%d) = 0x%08X", "Error ",
                static_cast<int>(strnlen(record.a_File, sizeof record.a_File)), record.a_File,
                static_cast<int>(record.v_Line), record.v_Error);
}

void formatLongReport(const t_vadedov_ErrorRecord& record, char* text, size_t capacity) {
  // A header longer than 512 bytes is cut by snprintf before the decoded part is appended.
  char head[512];
  std::snprintf(head, sizeof head,
                "PC EMBEDDED FATAL ERROR\n-----------------------\nFile  : %.*s\nLine  : %d\n"
                "Macro : %s\nError : 0x%08X\n\n....... Decoding .......\n",
                static_cast<int>(strnlen(record.a_File, sizeof record.a_File)), record.a_File,
                static_cast<int>(record.v_Line), lookup(kMacros, record.v_Macro, "'Unknown ?!?'"),
                record.v_Error);
  // The header and the decoded text are joined first, then cut to the caller's capacity as a
  // whole.
  copyText(std::string(head) + decode(record.v_Error), text, capacity);
}

}  // namespace zor::msgdesc
