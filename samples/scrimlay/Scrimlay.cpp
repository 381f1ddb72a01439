// The background program: draws the panel's background, as its "Scrimlay.ini" describes,
// in a window below the instruments. Started with the same eleven tokens as an
// instrument; only the panel name (token 3) is used. Ends on SIGTERM and SIGKILL; writes
// nothing.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <cstdio>
#include <vantrel/Instrument.h>
#include <vantrel/InstrumentWindow.h>

#include "scrimlay/Background.h"
#include "scrimlay/StayBelow.h"

using namespace vantrel::samples;
namespace kit = vantrel::instrument;

namespace {

class BackgroundWindow : public QWidget {
 public:
  BackgroundWindow(Background b, QImage picture)
      : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint |
                             Qt::WindowDoesNotAcceptFocus),
        b_(std::move(b)),
        picture_(std::move(picture)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setGeometry(backgroundRect(b_, picture_));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintBackground(p, size(), b_, picture_);
  }

 private:
  Background b_;
  QImage picture_;
};

}  // namespace

int main(int argc, char** argv) {
  kit::installStopHandler();
  const kit::ParsedCommandLine parsed = kit::parseCommandLine(kit::commandLineTokens(argc, argv));
  if (!parsed.Ok) {
    std::fprintf(stderr, "Scrimlay: %s\n", parsed.Error.c_str());
    return 2;
  }
  const kit::CommandLine& args = parsed.Value;
  const std::string folder = kit::panelFolder(args.PanelName);
  if (folder.empty()) return 1;
  kit::chooseWindowSystem("Scrimlay");
  QApplication app(argc, argv);
  const Background b = readBackground(folder);
  // "No Background": the manager does not start the program; started anyway, it shows
  // nothing.
  if (b.SizeType == 3) return 0;
  QImage picture;
  if (b.Type == 1 && !b.ImagePath.empty()) picture.load(QString::fromStdString(b.ImagePath));
  BackgroundWindow window(b, picture);
  window.setWindowTitle(QString::fromStdString("Background - " + args.PanelName));
  kit::closeOnStop(window);
  handToWindowManager(window);
  window.show();
  window.lower();
  keepInstrumentsAbove(window, args.PanelName);
  return QApplication::exec();
}
