// Oil temperature and pressure in one case: two half dials side by side.
#include "Dials.h"

using namespace ordane;

namespace {

class OilFace : public Face {
 public:
  QSize baseSize() const override { return {300, 180}; }
  void paintDial(QPainter& p, const QRectF& f, const Style& s) const override {
    const Layout l(f);
    p.fillRect(f, s.dial());
    drawScale(p, l.left, l.r, kTemp,
              {{100, 245, QColor(40, 180, 70)}, {240, 245, QColor(220, 40, 30)}}, {100, 150, 200},
              s, 17);
    drawScale(p, l.right, l.r, kPress,
              {{0, 25, QColor(220, 40, 30)},
               {25, 100, QColor(40, 180, 70)},
               {100, 115, QColor(220, 40, 30)}},
              {0, 50, 100}, s, 23);
    drawLabel(p, QPointF(l.left.x(), l.left.y() + l.r * 0.3), "OIL \u00b0F", l.r * 0.17, s.ink(),
              true);
    drawLabel(p, QPointF(l.right.x(), l.right.y() + l.r * 0.3), "OIL PSI", l.r * 0.17, s.ink(),
              true);
  }
  void paintNeedles(QPainter& p, const QRectF& f, const FeedValues& v,
                    const Style& s) const override {
    const Layout l(f);
    drawScaleNeedle(p, l.left, l.r, kTemp, v.get(Feed::OilT, 75), s);
    drawScaleNeedle(p, l.right, l.r, kPress, v.get(Feed::OilP, 0), s);
  }

 private:
  static constexpr Scale kTemp{75, 245, -90, 180};
  static constexpr Scale kPress{0, 115, -90, 180};
};

}  // namespace

int main(int argc, char** argv) {
  static OilFace face;
  return runInstrument(argc, argv, face);
}
