#pragma once
// CMergeView: the merge board, a grid with one row per component of the
// current platform (check box, file type, size, modification time, editable
// path, and a "..." browse button over the selected row), over the core's
// MergeBoard; and the "&Merge..." command with its confirmation, the two
// version dialogs and the save dialog. The rows' paths and addresses go to
// the settings file when the board is destroyed at program end.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "image/version_codec.h"
#include "merge/merge_board.h"
#include "merge/merge_helpers.h"
#include "settings/settings_store.h"
#include "zor/platform/system.h"

class QPushButton;
class QTableWidget;
class QTableWidgetItem;

namespace zor::gui {

class GuiOperator;

inline constexpr const char* kMergeConfirmQuestion =
    "Please make sure the selected files are correct!\t\n\n\tDo you want to continue?";
inline constexpr const char* kVersionMismatchMessage =
    "The version number not matching!\r\nPlease check your input version number!";
inline constexpr const char* kMergeImageFilter = "Image Files (*.bin)|*.bin|All Files (*.*)|*.*||";

// Grid columns, in order.
enum MergeColumn {
  kColumnCheck,
  kColumnFileType,
  kColumnFileSize,
  kColumnModifyTime,
  kColumnFilePath,
  kColumnButton,
  kMergeColumnCount
};

class CMergeView : public QWidget {
  Q_OBJECT

 public:
  // The helper programs come from `programsDirectory`, logo.raw is made in
  // `dataDirectory`.
  CMergeView(const SettingsStore& store, GuiOperator& op, std::string dataDirectory,
             const std::string& programsDirectory = platform::programsDirectory(),
             QWidget* parent = nullptr);
  ~CMergeView() override;

  // Sets the rows up for `platform` (0-4) the first time and whenever it
  // changes.
  void setPlatform(int platform);
  int platform() const { return board_.platform(); }
  const MergeBoard& board() const { return board_; }
  QTableWidget& grid() { return *grid_; }
  QPushButton& browseButton() { return *browse_; }

  bool mergeEnabled() const { return board_.mergeEnabled(); }
  // "&Merge...".
  void mergeCommand();
  // The browse button of `row`: a file-open dialog with the row's filter.
  void browse(int row);
  // Writes every path and address to the settings file.
  void save() const;

  // Instead of the file-open dialog (tests, unattended runs): the chosen
  // path, or nothing for Cancel.
  using BrowseHook =
      std::function<std::optional<std::string>(int row, const QString& filter, const QString& dir)>;
  void setBrowseHook(BrowseHook hook) { browseHook_ = std::move(hook); }
  // The helper programs the merge runs (the program directory's by default).
  void setMergeHelpers(std::shared_ptr<MergeHelpers> helpers) { helpers_ = std::move(helpers); }

 Q_SIGNALS:
  void titleChanged(const QString& title);
  // The checked rows changed: the merge command's state may have.
  void commandsChanged();
  // For the status bar's first pane.
  void statusText(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct VersionAnswer {
    std::string text;
    bool encrypt = false;
  };
  std::optional<VersionAnswer> askVersion(bool again);
  void rebuildGrid();
  void showRow(int row);
  void itemChanged(QTableWidgetItem* item);
  void placeBrowseButton();
  void fitColumns();

  GuiOperator& operator_;
  std::string dataDirectory_;
  MergeBoard board_;
  std::shared_ptr<MergeHelpers> helpers_;
  QTableWidget* grid_;
  QPushButton* browse_;
  BrowseHook browseHook_;
  bool showing_ = false;  // the grid is being filled, not edited
};

}  // namespace zor::gui
