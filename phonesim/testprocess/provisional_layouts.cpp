// Provisional message layouts of the phone's test process, standing in for
// the station's definition files until the phone reads those through the
// message-description library. Values follow the definition files' symbols.
#include <map>

#include "message_layouts.h"

namespace zor::sim {
namespace {

// Size in bytes, and fields keyed by the whole dotted path as Message passes it, so no path is
// ever split here.
struct Structure {
  size_t size;
  std::map<std::string, FieldSpot, std::less<>> fields;
};

// Puts the four 2-byte header fields at offsets 0, 2, 4 and 6, which makes every header 8 bytes.
// insert never replaces an existing key, so a body entry with a header path would be dropped.
std::map<std::string, FieldSpot, std::less<>> withHeader(
    std::initializer_list<std::pair<const std::string, FieldSpot>> body) {
  std::map<std::string, FieldSpot, std::less<>> fields{{"s_MsgHeader.v_Length", {0, 2}},
                                                       {"s_MsgHeader.s_Transmitter", {2, 2}},
                                                       {"s_MsgHeader.s_Receiver", {4, 2}},
                                                       {"s_MsgHeader.v_OperationType", {6, 2}}};
  fields.insert(body);
  return fields;
}

class ProvisionalLayouts : public MessageLayouts {
 public:
  ProvisionalLayouts() {
    // PROCESS_MIS and PROCESS_PC both map to 1, so a comparison by value cannot tell them apart.
    // The two background-loop identities need all 32 bits of the value.
    symbols_ = {{"PROCESS_MIS", 1},
                {"PROCESS_PC", 1},
                {"PROCESS_VYR", 2},
                {"PROCESS_ENV", 3},
                {"VYR_MAIN_EVENT", 0x0100},
                {"VYR_INIT_REQ", 0x0101},
                {"VYR_ID_EVENT", 0x0102},
                {"VYR_BACKGROUND_LOOP_REQ", 0x0103},
                {"VYR_MAIN_ACTIVATION", 0x0200},
                {"VYR_MAIN_ALLOCATE_RAM_REQ", 0x0204},
                {"VYR_MAIN_ALLOCATE_RAM_CNF", 0x0205},
                {"VYR_MAIN_FREE_RAM_REQ", 0x0206},
                {"VYR_MAIN_FREE_RAM_CNF", 0x0207},
                {"VYR_MAIN_FREE_RAM_32BYTES_ALIGNED_REQ", 0x0208},
                {"VYR_MAIN_WRITE_MEM_REQ", 0x0209},
                {"VYR_MAIN_WRITE_MEM_CNF", 0x020A},
                {"VYR_MAIN_READ_MEM_REQ", 0x020B},
                {"VYR_MAIN_READ_MEM_CNF", 0x020C},
                {"VYR_IDENTIFY", 0x020D},
                {"VYR_BACKGROUND_LOOP_IDENTITY_FLASH", 0x42474C46},
                {"VYR_BACKGROUND_LOOP_IDENTITY_PAID", 0x50414944}};
    // Each size covers the last field. Bytes no field names stay zero, such as offsets 10 and 11
    // of t_vyrmain_FreeRAMPcSc, whose address sits at 12. t_vyrmain_BackGroundLoopScPc has no
    // v_Identity, so setting one on it is ignored.
    structures_ = {
        {"t_MsgHeader", {8, withHeader({})}},
        {"t_vyrtop_GenericPcSc", {10, withHeader({{"v_Command", {8, 2}}})}},
        {"t_vyrtop_GenericScPc", {12, withHeader({{"v_Command", {8, 2}}, {"v_Error", {10, 2}}})}},
        {"t_vyrmain_ActivationPcSc",
         {12, withHeader({{"v_Command", {8, 2}}, {"v_Activation", {10, 2}}})}},
        {"t_vyrmain_AllocateRAMPcSc",
         {16, withHeader({{"v_Command", {8, 2}},
                          {"v_Mode", {10, 1}},
                          {"v_PoolId", {11, 1}},
                          {"v_Size", {12, 4}}})}},
        {"t_vyrmain_AllocateRAMScPc",
         {20, withHeader({{"v_Command", {8, 2}},
                          {"v_Error", {10, 2}},
                          {"v_Size", {12, 4}},
                          {"v_Address", {16, 4}}})}},
        {"t_vyrmain_FreeRAMPcSc",
         {16, withHeader({{"v_Command", {8, 2}}, {"v_Address", {12, 4}}})}},
        {"t_vyrmain_IdentificationPcSc",
         {16, withHeader({{"v_Command", {8, 2}}, {"v_PIN", {12, 4}}})}},
        {"t_vyrmain_WriteMEMPcSc",
         {20, withHeader({{"v_Command", {8, 2}},
                          {"v_MemType", {10, 2}},
                          {"p_Address", {12, 4}},
                          {"v_Size", {16, 4}}})}},
        {"t_vyrmain_ReadMEMPcSc",
         {20, withHeader({{"v_Command", {8, 2}},
                          {"v_MemType", {10, 2}},
                          {"p_Address", {12, 4}},
                          {"v_Size", {16, 4}}})}},
        {"t_vyrmain_ReadMEMScPc", {12, withHeader({{"v_Command", {8, 2}}, {"v_Error", {10, 2}}})}},
        {"t_vyrmain_NewBackGroundLoopScPc",
         {16, withHeader({{"v_Identity", {8, 4}}, {"v_Mode", {12, 2}}, {"v_Version", {14, 2}}})}},
        {"t_vyrmain_BackGroundLoopScPc", {10, withHeader({{"v_Mode", {8, 2}}})}},
    };
  }

  // The transparent std::less<> comparator lets a string_view be looked up without first building
  // a std::string. sizeOf and field use the same kind of lookup.
  std::optional<uint32_t> symbol(std::string_view name) const override {
    auto found = symbols_.find(name);
    if (found == symbols_.end()) return std::nullopt;
    return found->second;
  }
  std::optional<size_t> sizeOf(std::string_view type) const override {
    auto found = structures_.find(type);
    if (found == structures_.end()) return std::nullopt;
    return found->second.size;
  }
  // Looks up the whole path as one key. "s_MsgHeader.v_Length" is found because withHeader stored
  // exactly that string.
  std::optional<FieldSpot> field(std::string_view type, std::string_view path) const override {
    auto structure = structures_.find(type);
    if (structure == structures_.end()) return std::nullopt;
    auto found = structure->second.fields.find(path);
    if (found == structure->second.fields.end()) return std::nullopt;
    return found->second;
  }

 private:
  std::map<std::string, uint32_t, std::less<>> symbols_;
  std::map<std::string, Structure, std::less<>> structures_;
};

}  // namespace

// Each call builds a fresh, independent copy of the tables.
std::unique_ptr<MessageLayouts> provisionalLayouts() {
  return std::make_unique<ProvisionalLayouts>();
}

}  // namespace zor::sim
