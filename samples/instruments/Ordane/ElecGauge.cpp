// Bus volts and battery amperes in one case: two half dials side by side.
#include "Dials.h"

using namespace ordane;

namespace {

class ElecFace : public Face {
 public:
  QSize baseSize() const override { return {300, 180}; }
  void paint(QPainter& p, const QRectF& f, const FeedValues& v, const FaceStyle& s) const override {
    p.fillRect(f, s.dial());
    const double r = std::min(f.width() / 4.2, f.height() * 0.55);
    const QPointF left(f.left() + f.width() * 0.26, f.top() + f.height() * 0.62);
    const QPointF right(f.left() + f.width() * 0.74, left.y());
    const double volts = value(v, "volts", 0), amps = value(v, "amps", 0);
    drawScale(p, left, r, Scale{8, 32, -90, 180},
              {{8, 24, QColor(220, 40, 30)},
               {24, 30, QColor(40, 180, 70)},
               {30, 32, QColor(220, 40, 30)}},
              {8, 16, 24, 32}, volts, s, 12);
    drawScale(p, right, r, Scale{-60, 60, -90, 180}, {{-60, 0, QColor(200, 170, 40)}}, {-60, 0, 60},
              amps, s, 12);
    drawLabel(p, QPointF(left.x(), left.y() + r * 0.3), "VOLTS", r * 0.17, s.ink(), true);
    drawLabel(p, QPointF(right.x(), right.y() + r * 0.3), "AMPS", r * 0.17, s.ink(), true);
  }
};

}  // namespace

int main(int argc, char** argv) {
  static ElecFace face;
  return runInstrument(argc, argv, face);
}
