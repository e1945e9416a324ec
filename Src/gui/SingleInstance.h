#pragma once
// One ZOR at a time. The first instance creates the shared block
// "ZORSharedData" and keeps it open while it runs; a later start finds the
// block and asks the first instance to come to the front, then ends.
//
// Where the block once held the first instance's window handle, its first 4
// bytes now hold the first instance's process id (little-endian), and the
// first instance listens on a local socket named after the block and that
// id; a later start connects there and the first instance shows, raises and
// activates its main window. A block whose owner died does not count as
// existing (the platform layer guarantees that), so a crash never locks the
// station out.
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "zor/platform/sync.h"

class QLocalServer;

namespace zor::gui {

inline constexpr const char* kSharedBlockName = "ZORSharedData";
inline constexpr size_t kSharedBlockBytes = 1024;

class SingleInstance {
 public:
  explicit SingleInstance(std::string blockName = kSharedBlockName);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // True when this is the only instance. False when another runs: it has
  // been asked to come to the front (when it can be reached within a second).
  bool claim();

  // The first instance: `window` comes to the front when a later start asks.
  void publish(QWidget* window);

  // The local socket name for the instance with `processId`.
  static QString serverName(const std::string& blockName, uint32_t processId);

 private:
  std::string blockName_;
  platform::SharedMemoryBlock block_;
  std::unique_ptr<QLocalServer> server_;
  QPointer<QWidget> window_;
};

// Shows, raises and activates a main window that may be minimised.
void bringToFront(QWidget* window);

}  // namespace zor::gui
