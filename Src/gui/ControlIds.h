#pragma once
// The dialogs' control numbers. Every control carries its number as its
// object name, so handlers, tests and tools find a field by the same number
// the dialogs have always used for it.
#include <QObject>
#include <QString>

namespace zor::gui {

namespace ids {
// Options dialog.
inline constexpr int kCom1 = 1000;
inline constexpr int kCom2 = 1001;
inline constexpr int kAutoRun = 1002;
inline constexpr int kAutoPolling = 1003;
inline constexpr int kRetainNv = 1004;
inline constexpr int kPortCount = 1005;
inline constexpr int kImageBrowse = 1006;
inline constexpr int kImagePath = 1007;
inline constexpr int kPortSpin = 1008;
inline constexpr int kPortGroup = 1009;
inline constexpr int kPortLabel = 1010;
inline constexpr int kModeUsb = 1011;
inline constexpr int kModeComUsb = 1012;
inline constexpr int kVerifyVer = 1013;
inline constexpr int kTypeAp = 1014;
inline constexpr int kTypeModem = 1015;
inline constexpr int kTypeApModem = 1016;
inline constexpr int kModeUsbUsb = 1017;
inline constexpr int kWriteVer = 1018;
inline constexpr int kResultsPath = 1042;
inline constexpr int kSetFtm = 1019;
inline constexpr int kScanFlash = 1020;
inline constexpr int kFlashGps = 1022;
inline constexpr int kPortDialog = 1025;
// Port dialog: lists 1026-1033, labels 1034-1041.
inline constexpr int kFirstPortList = 1026;
inline constexpr int kFirstPortLabel = 1034;
// FTM dialog, in the order of the flags.
inline constexpr int kFtmLists[] = {1002, 1007, 1008, 1009, 1010, 1011};
// Platform dialog, platforms 0-4.
inline constexpr int kPlatformRadios[] = {1011, 1012, 1014, 1015, 1016};
// Version dialogs.
inline constexpr int kEncryptImage = 1000;
inline constexpr int kVersionText = 1005;
inline constexpr int kVersionWarning = 1024;
// Read-back window.
inline constexpr int kReadText = 1009;
// Password dialogs.
inline constexpr int kPassword = 1005;
inline constexpr int kChangePassword = 1006;
inline constexpr int kOldPassword = 1005;
inline constexpr int kNewPassword = 1007;
inline constexpr int kConfirmPassword = 1017;
}  // namespace ids

inline QString controlName(int id) {
  return QString::number(id);
}

// Names `widget` after its control number and returns it.
template <typename W>
W* withId(W* widget, int id) {
  widget->setObjectName(controlName(id));
  return widget;
}

}  // namespace zor::gui
