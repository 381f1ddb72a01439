// The baseline of bench_main_window: the least a Qt widgets program does to show a main
// window (an application object, a window with one label, the message loop).
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Vantrel");
  window.setCentralWidget(new QLabel("Vantrel", &window));
  window.resize(640, 480);
  window.show();
  return QApplication::exec();
}
