#pragma once
// Names the product shows about itself.
namespace zor {

inline constexpr const char* kProductName = "ZOR";
inline constexpr const char* kProductVersionText = "ZOR V1.1.1.02";

}  // namespace zor
