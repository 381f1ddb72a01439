// How an instrument takes its values: from the multicast group of its command line, and
// painting only when what it shows changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>

#include <vantrel/InstrumentWindow.h>
#include "platform/posix/PosixPlatform.h"
#include "support/PrivateNetwork.h"

namespace vantrel::instrument {
namespace {

// Counts its paints and keeps the airspeed it was last asked to draw.
class CountingFace : public Face {
 public:
  mutable int paints = 0;
  mutable int dials = 0;
  mutable double ias = -1;
  void paintDial(QPainter&, const QRectF&, const Style&) const override { ++dials; }
  void paintNeedles(QPainter&, const QRectF&, const FeedValues& v, const Style&) const override {
    ++paints;
    ias = v.get(Feed::Ias, -1);
  }
};

CommandLine argsFor(const std::string& port, const std::string& group) {
  const ParsedCommandLine r =
      parseCommandLine({"/opt/Instruments_Ordane/E@FuelQty.exe", "49301", "P", "127.0.0.1", port,
                        "1", "true", "0", "false", "1", group});
  EXPECT_TRUE(r.Ok) << r.Error;
  return r.Value;
}

void runFor(int ms, const std::function<void()>& each = {}) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    if (each) each();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
}

TEST(SampleRepaint, NothingIsPaintedWhileNothingMoves) {
  CountingFace face;
  InstrumentWindow w(face, argsFor("", ""));
  w.show();
  const std::string still =
      "ias=95;alt=3500;baro=29.92;hdg=359.9;pitch=2;roll=-3;vsi=0;rpm=2400;n1=80;fuel=30;"
      "oilp=60;oilt=190;volts=28;amps=3;vac=5;brake=0";
  QElapsedTimer fed;
  fed.start();
  auto feed = [&] {
    if (fed.elapsed() >= 100) {
      w.takeDatagram(still);
      fed.restart();
    }
  };
  runFor(2500, feed);  // the needles settle on the values
  const int settled = face.paints;
  EXPECT_GT(settled, 0);
  runFor(1500, feed);
  EXPECT_EQ(face.paints, settled) << "painted while nothing moved";
  // A heading across north the short way, and an airspeed change, are painted.
  w.takeDatagram("hdg=0.5;ias=120");
  runFor(1500, [&] { w.takeDatagram("hdg=0.5;ias=120"); });
  EXPECT_GT(face.paints, settled);
  EXPECT_NEAR(face.ias, 120, 0.5);
}

TEST(SampleRepaint, TheDialIsDrawnOncePerSizeAndTheNeedlesPerChange) {
  CountingFace face;
  InstrumentWindow w(face, argsFor("", ""));
  w.show();
  runFor(1000, [&] { w.takeDatagram("ias=" + std::to_string(80 + face.paints % 40)); });
  EXPECT_GT(face.paints, 5);
  EXPECT_EQ(face.dials, 1);
  w.resize(w.size() * 2);
  runFor(300, [&] { w.takeDatagram("ias=" + std::to_string(80 + face.paints % 40)); });
  EXPECT_EQ(face.dials, 2);
}

TEST(SampleRepaint, WithoutAFeedTheNeedlesDriftAWhileAndThenNothingRuns) {
  CountingFace face;
  InstrumentWindow w(face, argsFor("", ""));
  w.show();
  runFor(2000);
  EXPECT_TRUE(w.animating()) << "the needles drift after the start";
  runFor(9000);
  EXPECT_FALSE(w.animating());
  const int rested = face.paints;
  runFor(1000);
  EXPECT_EQ(face.paints, rested);
  // A datagram wakes it up again.
  w.takeDatagram("ias=150");
  EXPECT_TRUE(w.animating());
  runFor(3000);
  EXPECT_NEAR(face.ias, 150, 0.5);
  EXPECT_FALSE(w.animating());
}

TEST(SampleFeedSocket, ValuesSentToTheGroupReachTheInstrument) {
  if (!test::inPrivateNetwork()) return;
  CountingFace face;
  InstrumentWindow w(face, argsFor("45177", "239.7.7.31"));
  w.show();
  PosixPlatform real;
  runFor(300);
  // Only the instrument is a member of the group here: without its join nothing arrives.
  runFor(1500, [&] { real.sendMulticast("239.7.7.31", 45177, "ias=140"); });
  EXPECT_NEAR(face.ias, 140, 1);
  // Another group on the same port is not the instrument's.
  runFor(1500, [&] { real.sendMulticast("239.7.7.32", 45177, "ias=60"); });
  EXPECT_NEAR(face.ias, 140, 1);
}

}  // namespace
}  // namespace vantrel::instrument
