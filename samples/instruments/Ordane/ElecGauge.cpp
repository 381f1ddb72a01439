// Bus volts and battery amperes in one case: two half dials side by side.
#include "Dials.h"

using namespace ordane;

namespace {

class ElecFace : public Face {
 public:
  QSize baseSize() const override { return {300, 180}; }
  void paintDial(QPainter& p, const QRectF& f, const Style& s) const override {
    const Layout l(f);
    p.fillRect(f, s.dial());
    drawScale(p, l.left, l.r, kVolts,
              {{8, 24, QColor(220, 40, 30)},
               {24, 30, QColor(40, 180, 70)},
               {30, 32, QColor(220, 40, 30)}},
              {8, 16, 24, 32}, s, 12);
    drawScale(p, l.right, l.r, kAmps, {{-60, 0, QColor(200, 170, 40)}}, {-60, 0, 60}, s, 12);
    drawLabel(p, QPointF(l.left.x(), l.left.y() + l.r * 0.3), "VOLTS", l.r * 0.17, s.ink(), true);
    drawLabel(p, QPointF(l.right.x(), l.right.y() + l.r * 0.3), "AMPS", l.r * 0.17, s.ink(), true);
  }
  void paintNeedles(QPainter& p, const QRectF& f, const FeedValues& v,
                    const Style& s) const override {
    const Layout l(f);
    drawScaleNeedle(p, l.left, l.r, kVolts, v.get(Feed::Volts, 0), s);
    drawScaleNeedle(p, l.right, l.r, kAmps, v.get(Feed::Amps, 0), s);
  }

 private:
  static constexpr Scale kVolts{8, 32, -90, 180};
  static constexpr Scale kAmps{-60, 60, -90, 180};
};

}  // namespace

int main(int argc, char** argv) {
  static ElecFace face;
  return runInstrument(argc, argv, face);
}
