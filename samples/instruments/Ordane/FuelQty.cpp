// Fuel quantity: total usable fuel, 0 to 50 US gallons, red below 5.
#include "Dials.h"

using namespace ordane;

namespace {

class FuelFace : public Face {
 public:
  void paintDial(QPainter& p, const QRectF& f, const Style& s) const override {
    dialBackground(p, f, s);
    const QPointF c = f.center();
    const double r = f.width() / 2;
    drawScale(p, c, r, kScale, {{0, 5, QColor(220, 40, 30)}, {5, 50, QColor(40, 180, 70)}},
              {0, 10, 20, 30, 40, 50}, s, 10);
    drawLabel(p, QPointF(c.x(), c.y() - r * 0.3), "FUEL", r * 0.13, s.ink(), true);
    drawLabel(p, QPointF(c.x(), c.y() + r * 0.32), "US GAL", r * 0.09, s.ink());
  }
  void paintNeedles(QPainter& p, const QRectF& f, const FeedValues& v,
                    const Style& s) const override {
    const QPointF c = f.center();
    const double r = f.width() / 2;
    const double fuel = v.get(Feed::Fuel, 0);
    drawLabel(p, QPointF(c.x(), c.y() + r * 0.55), QString::number(fuel, 'f', 1), r * 0.11,
              s.ink());
    drawScaleNeedle(p, c, r, kScale, fuel, s);
  }

 private:
  static constexpr Scale kScale{0, 50, -120, 240};
};

}  // namespace

int main(int argc, char** argv) {
  static FuelFace face;
  return runInstrument(argc, argv, face);
}
