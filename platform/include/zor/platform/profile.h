#pragma once
// Profile files: the initialisation format ("[section]" lines, "key=value"
// lines) that stored settings files use.
//
// Contract:
// - Section and key names are compared without regard to case.
// - Reading a missing file, section or key gives the default.
// - Writing replaces the value of an existing key in place, appends a new key
//   at the end of its section, or appends a new section at the end of the
//   file; every other line (other sections, comments, blank lines) is kept
//   byte for byte. The file is replaced atomically (new file + rename).
// - Integers are written as "%d"; reading an integer accepts what the value
//   begins with (optional sign, decimal digits), and gives the default when
//   the key is missing, 0 when the value does not begin with a number.
// - Values are trimmed of surrounding blanks on reading; a value in matching
//   double quotes loses the quotes.
// Every call reads the file afresh; callers on several threads may use
// different files freely; writers of one file are serialised in-process.
#include <string>
#include <string_view>

namespace zor::platform {

std::string profileReadString(const std::string& file, std::string_view section,
                              std::string_view key, std::string_view defaultValue);
int profileReadInt(const std::string& file, std::string_view section, std::string_view key,
                   int defaultValue);

// Returns false when the file cannot be written (the old file is then kept).
bool profileWriteString(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view value);
bool profileWriteInt(const std::string& file, std::string_view section, std::string_view key,
                     int value);

}  // namespace zor::platform
