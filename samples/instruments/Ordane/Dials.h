// Ordane's face parts: a round dial with a coloured band, and two half dials in one case.
#pragma once
#include <QPainter>

#include <algorithm>
#include <cmath>

#include <vantrel/InstrumentWindow.h>

namespace ordane {

using namespace vantrel::instrument;

struct Band {
  double From, To;
  QColor Colour;
};

// A scale from low to high over sweep degrees starting at fromDeg (0 up, clockwise).
struct Scale {
  double Low, High, FromDeg, SweepDeg;
  constexpr double angle(double v) const {
    return FromDeg + (std::clamp(v, Low, High) - Low) / (High - Low) * SweepDeg;
  }
};

inline void drawBand(QPainter& p, QPointF c, double r, const Scale& sc, const Band& b,
                     double width) {
  const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
  const double a0 = sc.angle(b.From), a1 = sc.angle(b.To);
  p.setPen(QPen(b.Colour, width, Qt::SolidLine, Qt::FlatCap));
  p.setBrush(Qt::NoBrush);
  p.drawArc(box, static_cast<int>((90 - a0) * 16), static_cast<int>(-(a1 - a0) * 16));
}

// One scale with its bands and labels around c: the part that never moves.
inline void drawScale(QPainter& p, QPointF c, double r, const Scale& sc,
                      std::initializer_list<Band> bands, std::initializer_list<double> labels,
                      const Style& s, int ticks) {
  for (const Band& b : bands) drawBand(p, c, r * 0.9, sc, b, r * 0.09);
  drawTicks(p, c, r * 0.98, sc.FromDeg, sc.SweepDeg, ticks, 2, s);
  for (double l : labels)
    drawLabel(p, polar(c, r * 0.68, sc.angle(l)), QString::number(l), r * 0.13, s.ink(), true);
}

// The scale's needle at value.
inline void drawScaleNeedle(QPainter& p, QPointF c, double r, const Scale& sc, double value,
                            const Style& s) {
  drawNeedle(p, c, r * 0.84, sc.angle(value), r * 0.045, s.accent());
}

// Two half dials side by side in a wide case.
struct Layout {
  explicit Layout(const QRectF& f)
      : r(std::min(f.width() / 4.2, f.height() * 0.55)),
        left(f.left() + f.width() * 0.26, f.top() + f.height() * 0.62),
        right(f.left() + f.width() * 0.74, f.top() + f.height() * 0.62) {}
  double r;
  QPointF left, right;
};

inline void dialBackground(QPainter& p, const QRectF& f, const Style& s) {
  const double r = f.width() / 2;
  p.setPen(Qt::NoPen);
  p.setBrush(s.dial());
  p.drawEllipse(f.center(), r, r);
}

}  // namespace ordane
