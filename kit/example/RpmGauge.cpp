// An example instrument: engine RPM, 0 to 3500, on a 270 degree dial.
//
// runInstrument() does everything the manager expects of an instrument: it checks the
// command line, opens the window where the placement file says, reads the feed and ends
// cleanly on Stop. The face only draws: the dial once per size, the needle per change.
#include <QPainter>
#include <algorithm>
#include <vantrel/InstrumentWindow.h>

using namespace vantrel::instrument;

namespace {

double angleFor(double rpm) { return -135.0 + std::clamp(rpm, 0.0, 3500.0) / 3500.0 * 270.0; }

class RpmFace : public Face {
 public:
  void paintDial(QPainter& p, const QRectF& f, const Style& s) const override {
    const QPointF c = f.center();
    const double r = f.width() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(s.dial());
    p.drawEllipse(c, r, r);
    drawTicks(p, c, r * 0.97, -135, 270, 35, 5, s);
    for (int k = 0; k <= 35; k += 5)
      drawLabel(p, polar(c, r * 0.68, angleFor(k * 100)), QString::number(k), r * 0.14, s.ink(),
                true);
    drawLabel(p, QPointF(c.x(), c.y() + r * 0.4), "RPM x100", r * 0.1, s.ink());
  }
  QRectF needlesBounds(const QRectF& f, const FeedValues& v) const override {
    const double r = f.width() / 2;
    return needleBounds(f.center(), r * 0.85, angleFor(v.get(Feed::Rpm, 0)), r * 0.05);
  }
  void paintNeedles(QPainter& p, const QRectF& f, const FeedValues& v,
                    const Style& s) const override {
    const double r = f.width() / 2;
    drawNeedle(p, f.center(), r * 0.85, angleFor(v.get(Feed::Rpm, 0)), r * 0.05, s.accent());
  }
};

}  // namespace

int main(int argc, char** argv) {
  static const RpmFace face;
  return runInstrument(argc, argv, face);
}
