#pragma once
// CReVersionDlg: the second entry of the hardware version, which a merge
// compares with the first.
#include "VersionDlg.h"

namespace zor::gui {

class CReVersionDlg : public CVersionDlg {
  Q_OBJECT

 public:
  explicit CReVersionDlg(GuiOperator& op, QWidget* parent = nullptr,
                         const VersionCodec& codec = versionCodec())
      : CVersionDlg(op, parent, codec) {
    setPrompt(QStringLiteral("Please reenter version"));
  }
};

}  // namespace zor::gui
