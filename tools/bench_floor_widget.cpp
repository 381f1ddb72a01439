// The floor of bench_instrument: the least a Qt instrument can do, a widget of an
// instrument's size whose one line turns and is repainted 20 times a second. Ends on
// SIGTERM (and is killed otherwise).
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Floor : public QWidget {
 public:
  // The instrument window's own flags, so that the window system treats both alike.
  Floor() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(240, 240);
    timer_.setInterval(50);
    connect(&timer_, &QTimer::timeout, this, [this] {
      ++frame_;
      update();
    });
    timer_.start();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setPen(Qt::white);
    p.drawLine(width() / 2, height() / 2, frame_ % width(), 0);
  }

 private:
  QTimer timer_;
  int frame_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  Floor w;
  w.show();
  return QApplication::exec();
}
