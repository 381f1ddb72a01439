#include "vantrel/InstrumentWindow.h"

#include "Lettering.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <QWinEventNotifier>
#include <windows.h>
#endif

namespace vantrel::instrument {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kFrameMs = 50;
// Without any feed the needles swing this long after the start, then come to rest.
constexpr qint64 kDriftMs = 8000;
// Datagrams this close together are a feed as fast as the frames.
constexpr qint64 kFastFeedMs = 80;
// While a new window is being mapped its first frames can be lost (seen under Wine): it is
// painted on every frame until this long after its first paint.
constexpr qint64 kSettleMs = 2000;

qint64 nowMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

QScreen* screenAt(int index) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (index >= 0 && index < screens.size()) return screens[index];
  return QGuiApplication::primaryScreen();
}

// The bezel's brushed metal, light at the top left and dark at the bottom right, written
// pixel by pixel: a gradient brush would start the painter's fill threads for this one
// picture, and they would stay for the life of the instrument.
void fillMetal(QImage& image) {
  const QColor light(92, 92, 96), dark(38, 38, 42);
  const double w = image.width(), h = image.height();
  const double length2 = w * w + h * h;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const double t = std::clamp(((x + 0.5) * w + (y + 0.5) * h) / length2, 0.0, 1.0);
      auto mix = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
      line[x] = qRgb(mix(light.red(), dark.red()), mix(light.green(), dark.green()),
                     mix(light.blue(), dark.blue()));
    }
  }
}

// Over the metal of fillMetal: the dark corners outside it, its edge and its screws.
void paintBezel(QPainter& p, const QRect& area) {
  const double inset = std::min(area.width(), area.height()) * 0.08;
  const QRectF plate = QRectF(area).adjusted(1, 1, -1, -1);
  QPainterPath outside;
  outside.addRect(QRectF(area).adjusted(-1, -1, 1, 1));
  outside.addRoundedRect(plate, inset, inset);
  p.fillPath(outside, QColor(12, 12, 12));
  p.setPen(QPen(QColor(20, 20, 20), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(plate, inset, inset);
  p.setBrush(QColor(28, 28, 30));
  const double sr = inset * 0.28;
  for (QPointF at : {QPointF(area.left() + inset * 0.6, area.top() + inset * 0.6),
                     QPointF(area.right() - inset * 0.6, area.top() + inset * 0.6),
                     QPointF(area.right() - inset * 0.6, area.bottom() - inset * 0.6)})
    p.drawEllipse(at, sr, sr);
  p.setBrush(QColor(55, 55, 58));
  p.setPen(QPen(QColor(15, 15, 15), 1));
  p.drawEllipse(QPointF(area.left() + inset * 1.1, area.bottom() - inset * 1.1), inset * 0.9,
                inset * 0.9);
}

QRectF faceRect(const QRect& area, const Style& s) {
  if (!s.Bezels) return QRectF(area).adjusted(2, 2, -2, -2);
  const double inset = std::min(area.width(), area.height()) * 0.08;
  return QRectF(area).adjusted(inset, inset, -inset, -inset);
}

// Night lighting: the whole face under a dim red flood light.
void floodLight(QPainter& p, const QRect& area) {
  p.setCompositionMode(QPainter::CompositionMode_Multiply);
  p.fillRect(area, QColor(200, 110, 90));
  p.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// Bezel and dial: the parts that never move.
QPixmap dialImage(const Face& face, const QSize& size, const Style& s, qreal dpr) {
  QImage image(size * dpr, QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  if (s.Bezels) fillMetal(image);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect area(QPoint(0, 0), size);
  if (s.Bezels)
    paintBezel(p, area);
  else
    p.fillRect(area, QColor(12, 12, 12));
  face.paintDial(p, faceRect(area, s), s);
  p.end();
  return QPixmap::fromImage(std::move(image));
}

}  // namespace

QColor Style::ink() const { return Night ? QColor(255, 120, 70) : QColor(240, 240, 240); }
QColor Style::accent() const { return Night ? QColor(255, 170, 90) : QColor(255, 255, 255); }
QColor Style::dial() const { return Night ? QColor(18, 8, 6) : QColor(22, 22, 24); }

FeedValues idleValues(double t) {
  FeedValues v;
  v.set(Feed::Ias, 105 + 12 * std::sin(t / 9.0));
  v.set(Feed::Alt, 3500 + 180 * std::sin(t / 13.0));
  v.set(Feed::Baro, 29.92);
  v.set(Feed::Hdg, std::fmod(270 + 25 * std::sin(t / 17.0) + 360, 360));
  v.set(Feed::Pitch, 3 * std::sin(t / 7.0));
  v.set(Feed::Roll, 12 * std::sin(t / 11.0));
  v.set(Feed::Vsi, 400 * std::cos(t / 13.0));
  v.set(Feed::Rpm, 2350 + 120 * std::sin(t / 6.0));
  v.set(Feed::N1, 84 + 4 * std::sin(t / 8.0));
  v.set(Feed::Fuel, 30 + 8 * std::sin(t / 19.0));
  v.set(Feed::OilP, 60 - 5 * std::sin(t / 5.0));
  v.set(Feed::OilT, 185 + 10 * std::sin(t / 23.0));
  v.set(Feed::Volts, 28 - 0.4 * std::sin(t / 4.0));
  v.set(Feed::Amps, 4 * std::sin(t / 5.0));
  v.set(Feed::Vac, 5);
  v.set(Feed::Brake, 0);
  return v;
}

QPointF polar(QPointF c, double r, double deg) {
  const double a = (deg - 90.0) * kPi / 180.0;
  return {c.x() + r * std::cos(a), c.y() + r * std::sin(a)};
}

void drawTicks(QPainter& p, QPointF c, double r, double fromDeg, double sweepDeg, int count,
               int majorEvery, const Style& s) {
  count = std::clamp(count, 1, 720);
  for (int i = 0; i <= count; ++i) {
    if (sweepDeg >= 360 && i == count) break;
    const double a = fromDeg + sweepDeg * i / count;
    const bool major = majorEvery > 0 && i % majorEvery == 0;
    p.setPen(QPen(s.ink(), major ? r * 0.03 : r * 0.015, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(polar(c, r, a), polar(c, r * (major ? 0.84 : 0.91), a));
  }
}

void drawNeedle(QPainter& p, QPointF c, double length, double deg, double width,
                const QColor& colour) {
  const QPointF points[] = {polar(c, length, deg), polar(c, width, deg + 90),
                            polar(c, length * 0.18, deg + 180), polar(c, width, deg - 90)};
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawConvexPolygon(points, 4);
  p.setBrush(QColor(60, 60, 60));
  p.drawEllipse(c, width * 1.3, width * 1.3);
}

QRectF needleBounds(QPointF c, double length, double deg, double width) {
  const QPointF points[] = {polar(c, length, deg), polar(c, width, deg + 90),
                            polar(c, length * 0.18, deg + 180), polar(c, width, deg - 90)};
  const double hub = width * 1.3;
  QRectF r(c.x() - hub, c.y() - hub, 2 * hub, 2 * hub);
  for (const QPointF& at : points) r |= QRectF(at, QSizeF(0, 0)).adjusted(-1, -1, 1, 1);
  return r;
}

void drawLabel(QPainter& p, QPointF at, const QString& text, double px, const QColor& colour,
               bool bold) {
  // The built-in lettering keeps the fonts out of an instrument's memory; only a label it
  // cannot spell loads them.
  if (lettering::covers(text)) {
    lettering::draw(p, at, text, px, colour, bold);
    return;
  }
  QFont f = p.font();
  f.setPixelSize(std::max(6, static_cast<int>(px)));
  f.setBold(bold);
  p.setFont(f);
  p.setPen(colour);
  const QRectF box(at.x() - px * 6, at.y() - px, px * 12, px * 2);
  p.drawText(box, Qt::AlignCenter, text);
}

// ---------------------------------------------------------------- the window

InstrumentWindow::InstrumentWindow(const Face& face, CommandLine args, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      face_(face),
      args_(std::move(args)) {
  placementPath_ = instrument::placementPath(args_);
  placement_ = readPlacement(placementPath_);
  // Without a placement file of its own the instrument opens on the panel's monitor.
  if (!placement_.Exists) placement_.Monitor = std::max(0, args_.Monitor);
  if (!placement_.HasScaleSize) placement_.ScaleSize = std::clamp(args_.Size, 0.25, 5.0);
  style_.Bezels = args_.Bezels;
  style_.Night = args_.Night;

  setWindowTitle(QString::fromStdString(fileStem(args_.Program) + " " +
                                        std::to_string(args_.InstanceNumber) + " - " +
                                        args_.PanelName));
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(scaledSize());
  move(screenAt(placement_.Monitor)->geometry().topLeft() + QPoint(placement_.X, placement_.Y));

  startMs_ = nowMs();
  shown_ = idleValues(0);
  animation_.setInterval(kFrameMs);
  connect(&animation_, &QTimer::timeout, this, [this] { tick(); });
  animation_.start();
  if (face_.clockIntervalMs() > 0) {
    clockTimer_.setInterval(std::max(20, face_.clockIntervalMs()));
    connect(&clockTimer_, &QTimer::timeout, this, [this] { update(); });
    clockTimer_.start();
  }
  saveLater_.setSingleShot(true);
  saveLater_.setInterval(400);
  connect(&saveLater_, &QTimer::timeout, this, [this] { savePlacement(); });

  std::string error;
  if (args_.FlightSimPort > 0 && !socket_.open(args_, error)) {
    std::fprintf(stderr, "%s: no feed: %s\n", fileStem(args_.Program).c_str(), error.c_str());
  } else if (socket_.isOpen()) {
    feedNotifier_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(socket_.handle()),
                                                      QSocketNotifier::Read);
    connect(feedNotifier_.get(), &QSocketNotifier::activated, this,
            [this] { fed(socket_.receive(target_)); });
  }
}

InstrumentWindow::~InstrumentWindow() = default;

QSize InstrumentWindow::scaledSize() const {
  const QSize base = face_.baseSize();
  return {std::max(40, static_cast<int>(std::lround(base.width() * placement_.ScaleSize))),
          std::max(20, static_cast<int>(std::lround(base.height() * placement_.ScaleSize)))};
}

void InstrumentWindow::savePlacement() {
  if (dragged_) {
    QScreen* screen = QGuiApplication::screenAt(geometry().center());
    const QList<QScreen*> screens = QGuiApplication::screens();
    int index = screen ? static_cast<int>(screens.indexOf(screen)) : -1;
    if (index < 0) {
      index = placement_.Monitor;
      screen = screenAt(index);
    }
    placement_.Monitor = index;
    placement_.X = pos().x() - screen->geometry().left();
    placement_.Y = pos().y() - screen->geometry().top();
  }
  writePlacement(placementPath_, placement_);
}

void InstrumentWindow::takeDatagram(std::string_view datagram) {
  fed(instrument::takeDatagram(datagram, target_) > 0 ? 1 : 0);
}

void InstrumentWindow::fed(int datagrams) {
  if (datagrams <= 0 || target_.empty()) return;
  const qint64 now = nowMs();
  // What the feed does not send stays where the drift has brought it.
  if (!everFed_) driftStopMs_ = std::min(now - startMs_, kDriftMs);
  everFed_ = true;
  const bool fast = lastFeedMs_ >= 0 && now - lastFeedMs_ <= kFastFeedMs;
  lastFeedMs_ = now;
  const bool settling = firstPaintMs_ < 0 || now - firstPaintMs_ < kSettleMs;
  if (fast && !settling) {
    // A feed as fast as the frames: each datagram is a frame of its own, with no smoothing
    // and no timer between them. A faster one is still painted at most once a frame.
    for (std::size_t i = 0; i < kFeedCount; ++i) {
      const Feed f = static_cast<Feed>(i);
      if (target_.has(f)) shown_.set(f, target_.get(f, 0));
    }
    if (!visiblyDifferent(drawn_, shown_)) return;
    if (now - lastPaintMs_ >= kFrameMs - 10) {
      repaintNeedles();
    } else if (!animation_.isActive()) {
      animation_.start();
    }
    return;
  }
  if (!animation_.isActive()) animation_.start();
}

void InstrumentWindow::tick() {
  const qint64 now = nowMs() - startMs_;
  const bool drifting = !everFed_ && now < kDriftMs;
  // Fed values where there are some; the rest rest where the drift left them.
  const qint64 driftAt = everFed_ ? driftStopMs_ : std::min(now, kDriftMs);
  FeedValues goal = idleValues(static_cast<double>(driftAt) / 1000.0);
  for (std::size_t i = 0; i < kFeedCount; ++i) {
    const Feed f = static_cast<Feed>(i);
    if (target_.has(f)) goal.set(f, target_.get(f, 0));
  }
  bool moving = false;
  for (std::size_t i = 0; i < kFeedCount; ++i) {
    const Feed f = static_cast<Feed>(i);
    const double from = shown_.get(f, goal.get(f, 0));
    const double next = approach(from, goal.get(f, 0), feedNames()[i].Circular);
    shown_.set(f, next);
    moving = moving || next != goal.get(f, 0);
  }
  // Once no needle is a visible step from its goal the rest of the way shows nothing: it
  // is taken at once, and the frames that would only have crept stay undone.
  if (moving && !visiblyDifferent(goal, shown_)) {
    shown_ = goal;
    moving = false;
  }
  const bool settling = firstPaintMs_ < 0 || nowMs() - firstPaintMs_ < kSettleMs;
  if (settling) {
    update();
  } else if (visiblyDifferent(drawn_, shown_)) {
    repaintNeedles();
  }
  // At rest nothing runs until the next datagram.
  if (!drifting && !moving && !settling) animation_.stop();
}

QRect InstrumentWindow::needlesRect(const FeedValues& v) const {
  // Two pixels more all round for antialiasing and pens.
  return face_.needlesBounds(faceRect(rect(), style_), v).toAlignedRect().adjusted(-2, -2, 2, 2) &
         rect();
}

void InstrumentWindow::repaintNeedles() {
  if (drawnRect_.isEmpty()) {
    update();
    return;
  }
  update(drawnRect_ | needlesRect(shown_));
}

void InstrumentWindow::paintEvent(QPaintEvent*) {
  lastPaintMs_ = nowMs();
  drawnRect_ = needlesRect(shown_);
  if (firstPaintMs_ < 0) firstPaintMs_ = lastPaintMs_;
  drawn_ = shown_;
  const qreal dpr = devicePixelRatioF();
  if (dial_.isNull() || dial_.size() != size() * dpr) dial_ = dialImage(face_, size(), style_, dpr);
  QPainter p(this);
  p.drawPixmap(0, 0, dial_);
  p.setRenderHint(QPainter::Antialiasing);
  face_.paintNeedles(p, faceRect(rect(), style_), shown_, style_);
  // Over needles and dial alike, so that colours of a face's own look right at night too.
  if (style_.Night) floodLight(p, rect());
  if (placement_.IsLocked) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 60, 40));
    p.drawEllipse(QPointF(width() - 8, height() - 8), 3, 3);
  }
}

void InstrumentWindow::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton && !placement_.IsLocked) {
    dragging_ = true;
    dragFrom_ = e->globalPosition().toPoint();
    dragStart_ = pos();
  }
}

void InstrumentWindow::mouseMoveEvent(QMouseEvent* e) {
  if (dragging_) move(dragStart_ + (e->globalPosition().toPoint() - dragFrom_));
}

void InstrumentWindow::mouseReleaseEvent(QMouseEvent* e) {
  if (dragging_ && e->button() == Qt::LeftButton) {
    dragging_ = false;
    dragged_ = true;
    savePlacement();
  }
}

void InstrumentWindow::wheelEvent(QWheelEvent* e) {
  if (placement_.IsLocked) return;
  const double steps = std::clamp(e->angleDelta().y() / 120.0, -10.0, 10.0);
  if (steps == 0) return;
  placement_.ScaleSize = std::clamp(placement_.ScaleSize * std::pow(1.05, steps), 0.25, 5.0);
  resize(scaledSize());
  saveLater_.start();
}

void InstrumentWindow::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  QAction* lock = menu.addAction(placement_.IsLocked ? "Unlock Position" : "Lock Position");
  if (menu.exec(e->globalPos()) == lock) {
    placement_.IsLocked = !placement_.IsLocked;
    savePlacement();
    update();
  }
}

void InstrumentWindow::closeEvent(QCloseEvent* e) {
  if (!saved_) {
    savePlacement();
    saved_ = true;
  }
  e->accept();
}

// ---------------------------------------------------------------- programs

bool renderPicture(const Face& face, const std::string& path) {
  const QSize size = face.baseSize();
  const Style style;
  QImage image = dialImage(face, size, style, 1).toImage();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  face.paintNeedles(p, faceRect(QRect(QPoint(0, 0), size), style), idleValues(0), style);
  p.end();
  return image.save(QString::fromStdString(path), "PNG");
}

void chooseWindowSystem(const std::string& programName) {
#ifndef _WIN32
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  const bool wayland =
      qgetenv("XDG_SESSION_TYPE") == "wayland" || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
  if (!wayland) return;
  if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    std::fprintf(stderr,
                 "%s: Wayland session: opening through XWayland (X display %s) so that the "
                 "window can take its place from the placement file\n",
                 programName.c_str(), qgetenv("DISPLAY").constData());
  } else {
    std::fprintf(stderr,
                 "%s: Wayland session without an X display: a window cannot place itself "
                 "here, so the placement file cannot be followed\n",
                 programName.c_str());
  }
#else
  (void)programName;
#endif
}

namespace {

// For checks from outside, where no window manager can be asked: where the window opened,
// one line "<process id> <placement file> <screen> <x> <y> <width> <height>" appended to
// the file that VANTREL_SAMPLE_WINDOW_LOG names.
void logWhereOpened(const InstrumentWindow& window) {
  const char* log = std::getenv("VANTREL_SAMPLE_WINDOW_LOG");
  if (log == nullptr || *log == 0) return;
  const std::string path = log;
  QTimer::singleShot(0, &window, [&window, path] {
    const QRect g = window.frameGeometry();
    const QScreen* screen = QGuiApplication::screenAt(g.center());
    const std::string file = window.placementPath();
    const std::size_t slash = file.find_last_of("/\\");
    const std::string line = std::to_string(QCoreApplication::applicationPid()) + " " +
                             (slash == std::string::npos ? file : file.substr(slash + 1)) + " " +
                             (screen ? screen->name().toStdString() : std::string("<none>")) + " " +
                             std::to_string(g.x()) + " " + std::to_string(g.y()) + " " +
                             std::to_string(g.width()) + " " + std::to_string(g.height()) + "\n";
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
      std::fwrite(line.data(), 1, line.size(), f);
      std::fclose(f);
    }
  });
}

}  // namespace

void closeOnStop(QWidget& window) {
  installStopHandler();
  const std::intptr_t handle = stopHandle();
  if (stopRequested()) {
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    return;
  }
  if (handle == -1) return;
#ifdef _WIN32
  auto* n = new QWinEventNotifier(reinterpret_cast<HANDLE>(handle), &window);
  QObject::connect(n, &QWinEventNotifier::activated, &window, [&window] { window.close(); });
#else
  auto* n = new QSocketNotifier(static_cast<qintptr>(handle), QSocketNotifier::Read, &window);
  QObject::connect(n, &QSocketNotifier::activated, &window, [&window, n] {
    n->setEnabled(false);
    window.close();
  });
#endif
}

int runInstrument(int argc, char** argv, const Face& face) {
  // Stop is caught from the first moment; a request before the window exists is kept.
  installStopHandler();
  const std::vector<std::string> tokens = commandLineTokens(argc, argv);
  if (tokens.size() == 3 && tokens[1] == "--picture") {
#ifndef _WIN32
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QGuiApplication app(argc, argv);
    return renderPicture(face, tokens[2]) ? 0 : 1;
  }
  const ParsedCommandLine parsed = parseCommandLine(tokens);
  const std::string name = tokens.empty() ? std::string("instrument") : fileStem(tokens[0]);
  if (!parsed.Ok) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), parsed.Error.c_str());
    return 2;
  }
  chooseWindowSystem(name);
  QApplication app(argc, argv);
  InstrumentWindow window(face, parsed.Value);
  closeOnStop(window);
  window.show();
  logWhereOpened(window);
  return QApplication::exec();
}

}  // namespace vantrel::instrument
