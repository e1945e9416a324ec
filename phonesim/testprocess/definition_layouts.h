#pragma once
// The phone's message layouts from the station's definition files.
#include <memory>
#include <string>

#include "message_layouts.h"

namespace zor::sim {

// Reads symbol.def and symbol.top of `directory` (a program directory's
// config/interdep); null with `error` set when either cannot be read.
std::unique_ptr<MessageLayouts> definitionLayouts(const std::string& directory, std::string& error);

// config/interdep of the program directory.
std::string stationDefinitionsDirectory();

}  // namespace zor::sim
