// Fuel quantity: total usable fuel, 0 to 50 US gallons, red below 5.
#include "Dials.h"

using namespace ordane;

namespace {

class FuelFace : public Face {
 public:
  void paint(QPainter& p, const QRectF& f, const FeedValues& v, const FaceStyle& s) const override {
    dialBackground(p, f, s);
    const QPointF c = f.center();
    const double r = f.width() / 2;
    const Scale sc{0, 50, -120, 240};
    const double fuel = value(v, "fuel", 0);
    drawScale(p, c, r, sc, {{0, 5, QColor(220, 40, 30)}, {5, 50, QColor(40, 180, 70)}},
              {0, 10, 20, 30, 40, 50}, fuel, s, 10);
    drawLabel(p, QPointF(c.x(), c.y() - r * 0.3), "FUEL", r * 0.13, s.ink(), true);
    drawLabel(p, QPointF(c.x(), c.y() + r * 0.32), "US GAL", r * 0.09, s.ink());
    drawLabel(p, QPointF(c.x(), c.y() + r * 0.55), QString::number(fuel, 'f', 1), r * 0.11,
              s.ink());
  }
};

}  // namespace

int main(int argc, char** argv) {
  static FuelFace face;
  return runInstrument(argc, argv, face);
}
