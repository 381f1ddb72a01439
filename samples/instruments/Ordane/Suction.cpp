// Suction: the vacuum that drives the gyros, 0 to 10 inHg, green from 4.5 to 5.5.
#include "Dials.h"

using namespace ordane;

namespace {

class SuctionFace : public Face {
 public:
  void paintDial(QPainter& p, const QRectF& f, const Style& s) const override {
    dialBackground(p, f, s);
    const QPointF c = f.center();
    const double r = f.width() / 2;
    drawScale(p, c, r, kScale, {{4.5, 5.5, QColor(40, 180, 70)}, {0, 4.5, QColor(200, 170, 40)}},
              {0, 2, 4, 6, 8, 10}, s, 20);
    drawLabel(p, QPointF(c.x(), c.y() - r * 0.3), "SUCTION", r * 0.11, s.ink(), true);
    drawLabel(p, QPointF(c.x(), c.y() + r * 0.32), "IN HG", r * 0.09, s.ink());
  }
  void paintNeedles(QPainter& p, const QRectF& f, const FeedValues& v,
                    const Style& s) const override {
    const QPointF c = f.center();
    const double r = f.width() / 2;
    const double vac = v.get(Feed::Vac, 0);
    drawLabel(p, QPointF(c.x(), c.y() + r * 0.55), QString::number(vac, 'f', 1), r * 0.11, s.ink());
    drawScaleNeedle(p, c, r, kScale, vac, s);
  }

 private:
  static constexpr Scale kScale{0, 10, -135, 270};
};

}  // namespace

int main(int argc, char** argv) {
  static SuctionFace face;
  return runInstrument(argc, argv, face);
}
