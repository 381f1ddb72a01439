// Makes "Vantrel Manual.pdf": takes pictures of the program's own windows on Qt's offscreen
// platform (the demo data, the sample catalog beside the program), then lays out the
// manual's text (Markdown) with those pictures and prints it with Qt's PDF writer.
//   make_manual MANUAL.md PICTURE_FOLDER OUT.pdf DEMO_FOLDER
// The program runs with a listener that receives nothing: no socket is opened.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "app/TfrmMain.h"
#include "gui/MainWindow.h"
#include "gui/QtUi.h"
#include "platform/HostPlatform.h"
#include "runtime/SystemCritical.h"

namespace {

using namespace vantrel;

// A receiver that never receives: the pictures are taken with no socket open.
class SilentReceiver : public MulticastReceiver {
 public:
  Wait receive(std::string&, int timeoutMs) override {
    for (int waited = 0; waited < timeoutMs && !interrupted_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return interrupted_ ? Wait::Interrupted : Wait::Timeout;
  }
  void interrupt() override { interrupted_ = true; }
  void leaveGroup() override {}

 private:
  std::atomic<bool> interrupted_{false};
};

class PicturePlatform : public HostPlatform {
 public:
  std::unique_ptr<MulticastReceiver> openMulticastReceiver(const std::string&, int, int) override {
    return std::make_unique<SilentReceiver>();
  }
  // The window program's name, so its settings file (vantrel.ini) is the one read.
  std::string executablePath() override {
    const std::string self = HostPlatform::executablePath();
    return self.substr(0, self.find_last_of("/\\") + 1) + "vantrel";
  }
  // Nothing the program would open while pictures are taken leaves the build.
  bool shellOpen(const std::string&) override { return false; }
  ProcessHandle createProcess(const ArgumentList&) override { return 0; }
};

int fail(const QString& text) {
  std::fprintf(stderr, "make_manual: %s\n", qPrintable(text));
  return 1;
}

void settle(int ms = 100) {
  for (int i = 0; i < ms / 10; ++i) {
    QApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool save(QWidget* w, const QString& path) {
  w->repaint();
  return w->grab().toImage().save(path);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: make_manual MANUAL.md PICTURE_FOLDER OUT.pdf DEMO_FOLDER\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("Vantrel");
  QApplication::setFont(QFont("DejaVu Sans", 9));
  const QString source = QString::fromLocal8Bit(argv[1]);
  const QDir pictures(QString::fromLocal8Bit(argv[2]));
  const QString out = QString::fromLocal8Bit(argv[3]);
  const std::filesystem::path demo(argv[4]);
  QDir().mkpath(pictures.path());

  // The demo's data folder, copied so nothing the program writes reaches the source tree.
  QTemporaryDir data;
  if (!data.isValid()) return fail("no temporary folder");
  std::error_code ec;
  std::filesystem::copy(demo, data.path().toStdString(), std::filesystem::copy_options::recursive,
                        ec);
  if (ec) return fail("cannot copy the demo data: " + QString::fromStdString(ec.message()));
  qputenv("APPDATA", data.path().toLocal8Bit());

  {
    PicturePlatform platform;
    TSystemCritical keepAwake(platform);
    gui::QtUi ui;
    TfrmMain model(platform, ui, keepAwake, {});
    gui::MainWindow window(model, ui);
    ui.setMainWindow(&window);
    window.show();
    for (int i = 0; i < 100 && model.CurrentPanel().empty(); ++i) settle(50);
    if (model.CurrentPanel().empty()) return fail("the demo panel did not load");
    model.lvInstrumentsSelected = 0;
    window.refresh();
    settle();
    bool ok = save(&window, pictures.filePath("main-window.png"));
    model.ActiveTab = 1;
    window.refresh();
    settle();
    ok = ok && save(&window, pictures.filePath("building-tab.png"));
    model.ActiveTab = 2;
    window.refresh();
    settle();
    ok = ok && save(&window, pictures.filePath("configuration-tab.png"));
    model.ActiveTab = 0;
    window.refresh();

    // Each dialog as its command opens it: pictured, then cancelled.
    const std::pair<const char*, const char*> dialogs[] = {{"aLoadPanel", "load-panel.png"},
                                                           {"aEditSettings", "panel-setup.png"},
                                                           {"aAddInstrument", "add-instrument.png"},
                                                           {"aPortNumber", "network-config.png"}};
    for (const auto& [action, file] : dialogs) {
      bool taken = false;
      QTimer::singleShot(400, [&, file = file] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
          settle();
          taken = save(dialog, pictures.filePath(file));
          dialog->close();
        }
      });
      window.runAction(action);
      settle();
      if (!taken) return fail(QString("no picture of the dialog of ") + action);
    }
    if (!ok) return fail("cannot write the pictures into " + pictures.path());
    window.close();
    settle();
  }

  // The instruments' own faces, as the Add Instrument dialog shows them.
  const QString programFolder = QCoreApplication::applicationDirPath();
  for (const char* face : {"Instruments_Brantic/Attitude.png", "Instruments_Halvery/N1Gauge.png",
                           "Instruments_Ordane/FuelQty.png"}) {
    const QString from = programFolder + "/" + face;
    const QString to = pictures.filePath(QFileInfo(face).fileName());
    QFile::remove(to);
    if (!QFile::copy(from, to)) return fail("no picture " + from);
  }

  QFile file(source);
  if (!file.open(QIODevice::ReadOnly)) return fail("cannot read " + source);
  QString text = QString::fromUtf8(file.readAll());
  QTextDocument document;
  QFont body("DejaVu Sans", 10);
  document.setDefaultFont(body);
  document.setDefaultStyleSheet(
      "h1 { color: #1f4e79; } h2 { color: #1f4e79; } "
      "code { font-family: 'DejaVu Sans Mono'; }");
  document.setMarkdown(text);
  // Pictures are named in the text by file name; each is handed to the document (after the
  // text, which clears what the document held).
  const QRegularExpression image(R"(!\[[^\]]*\]\(([^)\s]+)\))");
  int count = 0;
  for (auto it = image.globalMatch(text); it.hasNext(); ++count) {
    const QString name = it.next().captured(1);
    QImage picture(pictures.filePath(name));
    if (picture.isNull()) return fail("the manual names a missing picture " + name);
    document.addResource(QTextDocument::ImageResource, QUrl(name), picture);
  }

  QPdfWriter writer(out);
  writer.setTitle("Vantrel Manual");
  writer.setCreator("Vantrel");
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(18, 15, 18, 15), QPageLayout::Millimeter);
  writer.setResolution(300);
  // The text is laid out on pages 720 units wide, in the shape of the writer's printable
  // area, so that the program's pictures (at most 670 pixels) keep their size beside the
  // text; print() scales each page onto the paper.
  const QRectF area = writer.pageLayout().paintRectPoints();
  document.setPageSize(QSizeF(720, 720 * area.height() / area.width()));
  document.setDocumentMargin(12);
  document.print(&writer);
  if (QFileInfo(out).size() < 1000) return fail("cannot write " + out);
  std::printf("make_manual: %s, %d pages, %d pictures\n", qPrintable(out), document.pageCount(),
              count);
  return 0;
}
