/*
 * Draws all of the GUI's artwork with QPainter instead of loading image files. kPainters holds one
 * lambda for each row status, indexed by status code. drawStrip runs each lambda in its own 24 x
 * 24 cell of one wide transparent pixmap. statusIconStrip keeps that pixmap in a function-local
 * static, so the strip is drawn on the first call only. statusIcon cuts one cell out of the cached
 * strip, while programIcon paints its separate 32 x 32 icon anew on every call.
 */
#include "Artwork.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <functional>

#include "board/row_state.h"

namespace zor::gui {
namespace {

const QColor kBlue(49, 105, 198);
const QColor kGreen(0, 128, 0);
const QColor kRed(220, 30, 30);
const QColor kGrey(128, 128, 128);
const QColor kAmber(230, 150, 20);

// A filled circle with a slightly darker 1-pixel outline. The 2.5 inset keeps the antialiased edge
// inside the 24-pixel cell, and the half pixel puts the thin pen on pixel centres.
void disc(QPainter& p, const QColor& fill) {
  p.setPen(QPen(fill.darker(130), 1));
  p.setBrush(fill);
  p.drawEllipse(QRectF(2.5, 2.5, 19, 19));
}

// A check mark drawn as an open polyline; round caps and joins soften its ends. The "phone
// answered", "erased" and "done" icons share it.
void tick(QPainter& p, const QColor& colour, qreal width) {
  p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(QPolygonF({QPointF(7, 12.5), QPointF(10.5, 16), QPointF(17, 8.5)}));
}

void arrowDown(QPainter& p, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRect(QRectF(10, 4, 4, 9));
  p.drawPolygon(QPolygonF({QPointF(6, 12), QPointF(18, 12), QPointF(12, 19)}));
  p.drawRect(QRectF(5, 20, 14, 2));
}

void dots(QPainter& p, const QColor& colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  for (int i = 0; i < 3; ++i) p.drawEllipse(QRectF(6 + i * 5, 10.5, 3, 3));
}

// One painter function per status code, in code order.
const std::function<void(QPainter&)> kPainters[kStatusIconCount] = {
    // idle: an empty slot
    [](QPainter& p) {
      p.setPen(QPen(kGrey, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(3.5, 3.5, 17, 17));
    },
    // port not available: a barred circle
    [](QPainter& p) {
      p.setPen(QPen(kGrey, 2.5));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QRectF(4, 4, 16, 16));
      p.drawLine(QPointF(7, 17), QPointF(17, 7));
    },
    // waiting for the phone
    [](QPainter& p) {
      disc(p, QColor(250, 215, 90));
      dots(p, Qt::black);
    },
    // phone answered
    [](QPainter& p) {
      disc(p, QColor(140, 190, 250));
      tick(p, Qt::white, 2.5);
    },
    // switching to USB
    [](QPainter& p) {
      disc(p, kAmber);
      p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(7, 9), QPointF(17, 9));
      p.drawLine(QPointF(14, 6), QPointF(17, 9));
      p.drawLine(QPointF(7, 15), QPointF(17, 15));
      p.drawLine(QPointF(7, 15), QPointF(10, 18));
    },
    // on USB: a plug
    [](QPainter& p) {
      disc(p, kBlue);
      p.setPen(Qt::NoPen);
      p.setBrush(Qt::white);
      p.drawRect(QRectF(8, 7, 8, 7));
      p.drawRect(QRectF(11, 14, 2, 5));
      // Small blue rectangles drawn over the white plug act as its two holes.
      p.setBrush(kBlue);
      p.drawRect(QRectF(9.5, 8.5, 1.5, 2));
      p.drawRect(QRectF(13, 8.5, 1.5, 2));
    },
    // erasing: an eraser
    [](QPainter& p) {
      p.setPen(QPen(kAmber.darker(140), 1));
      p.setBrush(kAmber);
      p.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(12, 6), QPointF(20, 14), QPointF(12, 22)}));
      p.setBrush(Qt::white);
      // The white half covers the lower-left half of the amber diamond and leaves the eraser's tip
      // amber.
      p.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(8, 10), QPointF(16, 18), QPointF(12, 22)}));
    },
    // erased: a clean sheet
    [](QPainter& p) {
      p.setPen(QPen(kGrey, 1));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(6.5, 3.5, 11, 17));
      tick(p, kGreen, 2);
    },
    // downloading
    [](QPainter& p) { arrowDown(p, kBlue); },
    // writing the flash: a chip
    [](QPainter& p) {
      p.setPen(QPen(Qt::black, 1));
      for (int i = 0; i < 4; ++i) {
        // The four pins sit at x 8, 10.7, 13.4 and 16.1. They are drawn before the body, which
        // covers their middles, so only the pin ends show above and below the chip.
        p.drawLine(QPointF(8 + i * 2.7, 4), QPointF(8 + i * 2.7, 20));
      }
      p.setPen(Qt::NoPen);
      p.setBrush(QColor(60, 60, 60));
      p.drawRoundedRect(QRectF(6, 6, 12, 12), 1.5, 1.5);
      p.setBrush(kAmber);
      p.drawEllipse(QRectF(8, 8, 3, 3));
    },
    // done
    [](QPainter& p) {
      disc(p, kGreen);
      tick(p, Qt::white, 3);
    },
    // failed
    [](QPainter& p) {
      disc(p, kRed);
      p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
      p.drawLine(QPointF(8, 8), QPointF(16, 16));
      p.drawLine(QPointF(16, 8), QPointF(8, 16));
    },
};

QPixmap drawStrip() {
  // 24 * 12 = 288 pixels wide and 24 high; filling with transparent gives each icon a clear
  // background.
  QPixmap strip(kStatusIconSize * kStatusIconCount, kStatusIconSize);
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int code = 0; code < kStatusIconCount; ++code) {
    painter.save();
    // Moves the origin to the left edge of cell `code`, so every painter draws in 0-24
    // coordinates. For example, code 3 lands at x 72 to 96.
    painter.translate(code * kStatusIconSize, 0);
    // The clip stops a painter from drawing into a neighbouring icon. save and restore undo the
    // translation and the clip before the next code.
    painter.setClipRect(0, 0, kStatusIconSize, kStatusIconSize);
    kPainters[code](painter);
    painter.restore();
  }
  return strip;
}

// Adding a row status without adding an icon here fails to compile.
static_assert(kStatusIconCount == kRowStatusCount, "one icon per row status");

}  // namespace

const QPixmap& statusIconStrip() {
  // A function-local static is initialised once, on the first call, and reused after that.
  static const QPixmap strip = drawStrip();
  return strip;
}

QPixmap statusIcon(int code) {
  // A code outside 0-11 gives a null pixmap instead of a copy of a wrong region.
  if (code < 0 || code >= kStatusIconCount) return {};
  // For example, code 2 copies x 48 to 71 of the strip.
  return statusIconStrip().copy(code * kStatusIconSize, 0, kStatusIconSize, kStatusIconSize);
}

QIcon programIcon() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // A phone with a download arrow on its screen.
  p.setPen(QPen(QColor(40, 40, 40), 1.5));
  p.setBrush(QColor(70, 70, 80));
  p.drawRoundedRect(QRectF(8, 1.5, 16, 29), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(200, 225, 255));
  p.drawRect(QRectF(10, 5, 12, 18));
  p.setBrush(kBlue);
  p.drawRect(QRectF(14.5, 7, 3, 7));
  p.drawPolygon(QPolygonF({QPointF(11.5, 13), QPointF(20.5, 13), QPointF(16, 19)}));
  p.setBrush(QColor(160, 160, 160));
  p.drawEllipse(QRectF(14.5, 25, 3, 3));
  return QIcon(pixmap);
}

}  // namespace zor::gui
