#pragma once
// The kit's optional Qt part: the window every instrument shares. Frameless and above
// other windows, it opens where its placement file says, moves by dragging with the left
// button and scales with the wheel while not locked (right button: lock or unlock), and
// writes its placement when moved and when it ends. Its face draws the parts that never
// move once per size into a cached image and only the moving parts per frame, and only
// when a value changed by a step the face can show. Without a feed the needles drift for
// a few seconds and then rest: a resting instrument does no work at all.
#include <QPixmap>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "vantrel/Instrument.h"

namespace vantrel::instrument {

struct Style {
  bool Bezels = true;
  bool Night = false;
  QColor ink() const;     // markings and figures
  QColor accent() const;  // needles
  QColor dial() const;    // dial background
};

class Face {
 public:
  virtual ~Face() = default;
  virtual QSize baseSize() const { return {240, 240}; }
  // What never moves (dial, markings, figures). Drawn once per size into a cached image.
  // face: the square (or strip) inside the bezel.
  virtual void paintDial(QPainter&, const QRectF& /*face*/, const Style&) const {}
  // What moves (needles, moving cards, changing figures), drawn over the cached dial.
  virtual void paintNeedles(QPainter& p, const QRectF& face, const FeedValues& v,
                            const Style& s) const = 0;
  // Where paintNeedles draws for these values. Only the union of what was drawn and what
  // is to be drawn is painted again; the whole face unless the face can tell better.
  virtual QRectF needlesBounds(const QRectF& face, const FeedValues& /*v*/) const { return face; }
  // A face that moves with the time rather than with the feed (a clock) is drawn again
  // this often, in milliseconds; 0 for none.
  virtual int clockIntervalMs() const { return 0; }
};

// Dial helpers. Angles in degrees: 0 points up, growing clockwise.
QPointF polar(QPointF centre, double radius, double angleDeg);
void drawTicks(QPainter& p, QPointF centre, double radius, double fromDeg, double sweepDeg,
               int count, int majorEvery, const Style& s);
void drawNeedle(QPainter& p, QPointF centre, double length, double angleDeg, double width,
                const QColor& colour);
// The rectangle drawNeedle covers with the same arguments.
QRectF needleBounds(QPointF centre, double length, double angleDeg, double width);
// Text centred on a point, its capitals about 0.72 * pixelSize tall. Capitals, digits, the
// space and . , : - + / % and the degree sign are lettered with strokes of the kit's own
// (lower case in small capitals), so that an instrument needs no fonts in memory; a text
// with any other character is drawn with the system's fonts.
void drawLabel(QPainter& p, QPointF at, const QString& text, double pixelSize, const QColor& colour,
               bool bold = false);

// The values the needles show before any feed arrives: a gentle swing around a cruise.
FeedValues idleValues(double seconds);

class InstrumentWindow : public QWidget {
 public:
  InstrumentWindow(const Face& face, CommandLine args, QWidget* parent = nullptr);
  ~InstrumentWindow() override;

  const std::string& placementPath() const { return placementPath_; }
  const Placement& placement() const { return placement_; }
  const FeedValues& shown() const { return shown_; }
  // Whether the window is still moving its needles (its timer runs).
  bool animating() const { return animation_.isActive(); }
  // Writes the placement file. The monitor and position are the window's own once the
  // user has dragged it; until then they stay as read.
  void savePlacement();
  // Takes one datagram as if it had arrived on the flight-simulator port.
  void takeDatagram(std::string_view datagram);

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void contextMenuEvent(QContextMenuEvent*) override;
  void closeEvent(QCloseEvent*) override;

 private:
  void tick();
  void fed(int datagrams);
  // Asks for a paint of what changed between the drawn and the shown values.
  void repaintNeedles();
  QRect needlesRect(const FeedValues& v) const;
  QSize scaledSize() const;

  const Face& face_;
  CommandLine args_;
  std::string placementPath_;
  Placement placement_;
  Style style_;
  FeedValues target_;
  FeedValues shown_;
  FeedValues drawn_;
  QPixmap dial_;     // the cached parts that never move, for the present size
  QRect drawnRect_;  // where the needles were last drawn
  qint64 startMs_ = 0;
  qint64 firstPaintMs_ = -1;
  qint64 lastPaintMs_ = -1;
  qint64 lastFeedMs_ = -1;
  bool everFed_ = false;
  qint64 driftStopMs_ = 0;  // since the start, where the drift stopped at the first datagram
  QTimer animation_;
  QTimer clockTimer_;
  QTimer saveLater_;
  FeedSocket socket_;
  std::unique_ptr<QSocketNotifier> feedNotifier_;
  bool dragging_ = false;
  bool dragged_ = false;
  QPoint dragFrom_;
  QPoint dragStart_;
  bool saved_ = false;
};

// Draws the face with its idle values into a picture file (the catalog's picture).
bool renderPicture(const Face& face, const std::string& path);

// Before the application object: on a Wayland session a window cannot place itself, so
// the kit opens its windows through XWayland when an X display is there, and says so once
// on standard error; without one it says that the placement file cannot be followed.
// Leaves an explicit QT_QPA_PLATFORM alone.
void chooseWindowSystem(const std::string& programName);

// Closes the window when the manager's Stop arrives (installStopHandler() is called).
void closeOnStop(QWidget& window);

// main() of an instrument: "--picture FILE" draws the catalog picture; anything else must
// be the manager's eleven tokens (a wrong one is named on standard error, exit code 2).
int runInstrument(int argc, char** argv, const Face& face);

}  // namespace vantrel::instrument
