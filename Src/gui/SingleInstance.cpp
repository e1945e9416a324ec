/*
 * Coordinates instances through a shared memory block and a local socket per process. claim opens
 * the block, and only when it already existed does it read the owner's process id from the first
 * four bytes, send "show" to that owner's socket and refuse. publish, called later by the instance
 * that claimed, starts listening on its own socket name and then writes its id into the block. A
 * refused start closes the block.
 */
#include "SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>

#include "zor/platform/system.h"

namespace zor::gui {
namespace {

constexpr int kAskTimeoutMs = 1000;
constexpr char kShowRequest[] = "show\n";

}  // namespace

SingleInstance::SingleInstance(std::string blockName) : blockName_(std::move(blockName)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::serverName(const std::string& blockName, uint32_t processId) {
  return QString::fromStdString(blockName) + QLatin1Char('-') + QString::number(processId);
}

bool SingleInstance::claim() {
  // Without the block there is nothing to coordinate by: run.
  if (!block_.open(blockName_, kSharedBlockBytes)) return true;
  // A newly created block means no other instance runs; this one keeps the block open.
  if (!block_.existed()) return true;
  uint8_t bytes[4] = {};
  block_.read(0, bytes, sizeof bytes);
  // Little-endian: bytes 0x39, 0x30, 0x00, 0x00 give 0x3039, which is 12345.
  const uint32_t owner = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                         uint32_t{bytes[3]} << 24;
  // Id 0 means the first instance has not published yet; there is no one to ask, but this start is
  // still refused.
  if (owner != 0) {
    QLocalSocket socket;
    socket.connectToServer(serverName(blockName_, owner));
    if (socket.waitForConnected(kAskTimeoutMs)) {
      socket.write(kShowRequest, sizeof kShowRequest - 1);
      socket.waitForBytesWritten(kAskTimeoutMs);
      socket.disconnectFromServer();
    }
  }
  block_.close();
  return false;
}

void SingleInstance::publish(QWidget* window) {
  window_ = window;
  const auto self = static_cast<uint32_t>(platform::processId());
  const QString name = serverName(blockName_, self);
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // Removes a leftover socket of the same name so that listen can succeed.
  QLocalServer::removeServer(name);
  server_->listen(name);
  QObject::connect(server_.get(), &QLocalServer::newConnection, server_.get(), [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
        // window_ is a QPointer, so a window already destroyed reads as null and is skipped.
        if (socket->readAll().contains("show") && !window_.isNull()) bringToFront(window_);
      });
      QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  const uint8_t bytes[4] = {static_cast<uint8_t>(self), static_cast<uint8_t>(self >> 8),
                            static_cast<uint8_t>(self >> 16), static_cast<uint8_t>(self >> 24)};
  // The id is written only after listen, so a later start never finds an id whose server is not
  // yet listening.
  block_.write(0, bytes, sizeof bytes);
}

void bringToFront(QWidget* window) {
  // Clears only the minimised bit and keeps the other state bits, such as maximised.
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace zor::gui
