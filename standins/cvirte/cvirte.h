#pragma once
// The run-time helpers that testcore takes from the instrument run-time
// engine: directories, file copy and delete, the message popup, the wait
// cursor, delays and the "%s<..." string formatting. cvirte.so is linked by
// testcore and found beside it; it is no framework module (no frame, never in
// a mod file).
#include <cstdint>

extern "C" {

// Room every directory buffer handed to GetDir must have, zero included.
inline constexpr int kCviPathBytes = 774;
// Room every target handed to Fmt must have; longer results are cut here.
inline constexpr int kCviFmtTargetBytes = 256;

// Results of the file functions.
enum CviFileResult : int {
  kCviOk = 0,
  kCviNotFound = -1,        // SetDir: no such directory
  kCviIoError = -5,         // copy, delete or create failed
  kCviNothingMatched = -6,  // CVI_DeleteFile: no file matched the pattern
};

// Current directory into `directory` (kCviPathBytes); 0, or -1 when it does
// not fit (the buffer then holds an empty text).
int GetDir(char* directory);
// 0, or kCviNotFound when the directory does not exist.
int SetDir(const char* directory);
// 0, or non-zero when the directory cannot be created (also when it exists).
int MakeDir(const char* directory);
// Copies the file `source` to `target` (replaced). 0 or kCviIoError.
int CVI_CopyFile(const char* source, const char* target);
// Deletes the files matching `pattern` ('*' and '?' in the last component).
// 0, kCviNothingMatched, or kCviIoError when a match could not be deleted.
int CVI_DeleteFile(const char* pattern);

// The title and message box. Shown on standard error while the loader's
// popup flag is on (or when no loader is in the process); otherwise written
// to the loader's error trace file, as the loader does with its own boxes.
int MessagePopup(const char* title, const char* message);
// No cursor on a headless station: remembers the state, returns the old one.
int SetWaitCursor(int on);
// Sleeps `seconds` (negative and NaN count as 0).
void Delay(double seconds);

// Formats into `target` (kCviFmtTargetBytes). `format` is "%s<" followed by
// literal text and the items %d (int), %x (unsigned, lower-case hexadecimal)
// and %s (text). Returns the number of items written, or -1 for a format of
// another form (the target then holds an empty text).
int Fmt(char* target, const char* format, ...);

// Library-error breaks mean nothing without a debugger; the state is kept
// and the previous state returned.
int DisableBreakOnLibraryErrors(void);
int EnableBreakOnLibraryErrors(void);
// 1 when the program started under `handle` has ended. Nothing is started
// through this library, so every handle has ended.
int ExecutableHasTerminated(int handle);

}  // extern "C"
