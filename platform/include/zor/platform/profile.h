#pragma once
// Profile files: the initialisation format ("[section]" lines, "key=value"
// lines) that stored settings files use.
//
// Contract:
// - Section and key names are compared without regard to case.
// - Reading a missing file, section or key gives the default.
// - Writing replaces the value of an existing key in place (the key's
//   spelling and the blanks before the value stay), adds a new key after the
//   last key line of its section (before blank lines and comments that
//   follow), or appends a new section at the end of the file; every other
//   line (other sections, comments, blank lines) is kept byte for byte. The
//   file is replaced atomically (new file + rename).
// - Integers are written as "%d"; reading an integer accepts what the value
//   begins with (optional sign, decimal digits), and gives the default when
//   the key is missing, 0 when the value does not begin with a number; a
//   number beyond the range of int reads as the nearest int.
// - Values are trimmed of surrounding blanks on reading; a value in matching
//   double quotes loses the quotes. A value that reading would change (blanks
//   at either end, a pair of enclosing quotes) is written inside quotes, so
//   every value reads back as it was written.
// - A line holds one value: writing refuses a value with a line break or a
//   NUL byte, a key with '=' or starting with ';', '#' or '[', a section with
//   ']', and empty names. Names are trimmed of surrounding blanks.
// - A file larger than 16 MiB is not a profile file: reads give the default,
//   writes fail. Lines may be of any length; "\r\n" and "\n" both end a line,
//   and lines a write adds take the ending of the file's first line.
// - A file that is a symbolic link is written through to its target.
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
