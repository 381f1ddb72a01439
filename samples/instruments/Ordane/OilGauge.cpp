// Oil temperature and pressure in one case: two half dials side by side.
#include "Dials.h"

using namespace ordane;

namespace {

class OilFace : public Face {
 public:
  QSize baseSize() const override { return {300, 180}; }
  void paint(QPainter& p, const QRectF& f, const FeedValues& v, const FaceStyle& s) const override {
    p.fillRect(f, s.dial());
    const double r = std::min(f.width() / 4.2, f.height() * 0.55);
    const QPointF left(f.left() + f.width() * 0.26, f.top() + f.height() * 0.62);
    const QPointF right(f.left() + f.width() * 0.74, left.y());
    const double oilt = value(v, "oilt", 75), oilp = value(v, "oilp", 0);
    drawScale(p, left, r, Scale{75, 245, -90, 180},
              {{100, 245, QColor(40, 180, 70)}, {240, 245, QColor(220, 40, 30)}}, {100, 150, 200},
              oilt, s, 17);
    drawScale(p, right, r, Scale{0, 115, -90, 180},
              {{0, 25, QColor(220, 40, 30)},
               {25, 100, QColor(40, 180, 70)},
               {100, 115, QColor(220, 40, 30)}},
              {0, 50, 100}, oilp, s, 23);
    drawLabel(p, QPointF(left.x(), left.y() + r * 0.3), "OIL \u00b0F", r * 0.17, s.ink(), true);
    drawLabel(p, QPointF(right.x(), right.y() + r * 0.3), "OIL PSI", r * 0.17, s.ink(), true);
  }
};

}  // namespace

int main(int argc, char** argv) {
  static OilFace face;
  return runInstrument(argc, argv, face);
}
