// The send path: raw blocks and whole frames, serialised per handle by the
// send lock so that a frame's header and pieces are never interleaved with
// another frame or block of the same handle.
#include <vector>

#include "bindings.h"

namespace zor::msglink {
namespace {

// A frame's message goes to the driver in pieces of this many bytes.
constexpr uint32_t kSendPieceBytes = 3000;

bool flowControlAllows(const Context& context) {
  if (context.config.v_TxFlowControl == 0) return true;
  auto fn = driverFunction<LinkFlowControlFn>(context, "TxFrameFlowControl");
  return fn != nullptr && fn(context.linkId.load()) == 0;
}

}  // namespace
}  // namespace zor::msglink

using namespace zor::msglink;

ZOR_MODULE_EXPORT uint32_t HML1_0SendBuffer(uint32_t timeoutMs, const uint8_t* bytes,
                                            uint32_t count) {
  Context* context = currentContext();
  if (context == nullptr) return linkCode(1, 0, HML_CAUSE_INVALID_HANDLE);
  std::lock_guard send(context->sendLock);
  if (context->config.pf_TxSpy != nullptr) context->config.pf_TxSpy(bytes, count);
  auto sendBuffer = driverFunction<LinkSendBufferFn>(*context, "SendBuffer");
  const double timeout = static_cast<double>(timeoutMs) * context->config.v_TxTimeFactor;
  if (sendBuffer == nullptr || sendBuffer(context->linkId.load(), timeout, bytes, count) != 0)
    return HML_SEND_REFUSED;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t HML1_1SendFrame(uint32_t timeoutMs, const uint8_t* message,
                                           uint16_t length) {
  Context* context = currentContext();
  if (context == nullptr) return linkCode(1, 1, HML_CAUSE_INVALID_HANDLE);
  if (message == nullptr) length = 0;
  std::lock_guard send(context->sendLock);

  // The header copies the message's own length field; a message too short to
  // have one is framed with zeros there rather than read past its end.
  const uint8_t header[kFrameHeaderBytes] = {
      context->config.v_StartByte, context->config.v_TypeByte, length > 0 ? message[0] : uint8_t{0},
      length > 1 ? message[1] : uint8_t{0}};
  if (uint32_t code = HML1_0SendBuffer(timeoutMs, header, kFrameHeaderBytes); code != 0)
    return code;
  if (!flowControlAllows(*context)) return HML_SEND_REFUSED;

  std::vector<uint8_t> body(message, message + length);
  body.push_back(checksumOf(body, static_cast<uint8_t>(header[1] + header[2] + header[3])));
  for (size_t offset = 0; offset < body.size(); offset += kSendPieceBytes) {
    const auto piece =
        static_cast<uint32_t>(std::min<size_t>(kSendPieceBytes, body.size() - offset));
    if (uint32_t code = HML1_0SendBuffer(timeoutMs, body.data() + offset, piece); code != 0)
      return code;
  }
  if (!flowControlAllows(*context)) return HML_SEND_REFUSED;
  return 0;
}

ZOR_MODULE_EXPORT uint32_t HML2_0IOCtl(uint32_t a, uint32_t b) {
  Context* context = currentContext();
  if (context == nullptr) return linkCode(2, 0, HML_CAUSE_INVALID_HANDLE);
  auto ioctl = driverFunction<LinkIOCtlFn>(*context, "IOCtl");
  return ioctl != nullptr && ioctl(context->linkId.load(), a, b) == 0 ? 0 : HML_SEND_REFUSED;
}
