#pragma once
// CVersionDlg: the operator types the hardware version an image merge
// stamps into the image. OK takes the text only when the version codec can
// encode it into at most 31 bytes. The "Encrypt Image" box stays hidden and
// unchecked.
#include <QDialog>
#include <string>

#include "image/version_codec.h"

class QCheckBox;
class QLabel;
class QLineEdit;

namespace zor::gui {

class GuiOperator;

inline constexpr int kVersionTextLimit = 31;
inline constexpr const char* kIllegalVersionMessage =
    "The version number is illegal!\r\nPlease reenter the hardware version!";

class CVersionDlg : public QDialog {
  Q_OBJECT

 public:
  CVersionDlg(GuiOperator& op, QWidget* parent = nullptr,
              const VersionCodec& codec = versionCodec());

  std::string version() const;
  bool encryptImage() const;

  void accept() override;

 protected:
  // The prompt above the text field.
  void setPrompt(const QString& prompt);

 private:
  GuiOperator& operator_;
  const VersionCodec& codec_;
  QLabel* prompt_;
  QLineEdit* text_;
  QCheckBox* encrypt_;
};

}  // namespace zor::gui
