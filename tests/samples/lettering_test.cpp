// The figures and words of a face: drawn where they are asked for, whatever spells them, and
// without the fonts in an instrument's memory.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <vantrel/InstrumentWindow.h>

#include "support/TempDir.h"

namespace vantrel::instrument {
namespace {

using namespace std::chrono_literals;

// The box of every pixel that is not the background.
QRect inked(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(0, 0, 0)) box |= QRect(x, y, 1, 1);
  return box;
}

TEST(KitLettering, LabelsAreCentredAndCapitalHighWhateverSpellsThem) {
  struct Case {
    const char* name;
    QString text;
    bool bold;
  };
  const Case cases[] = {
      {"word", "AIRSPEED", false},
      {"figures", "29.92", true},
      {"small type", "x100", false},
      {"time", "11:54", false},
      {"degrees", QString::fromUtf8("270\u00b0"), false},
      {"percent", "N1 %", true},
      {"letters of no dial", "JQKWZ/+-,", false},
      // A character of no dial: the system's fonts draw it instead.
      {"other script", QString::fromUtf8("\u03a9\u0416"), false},
  };
  constexpr double px = 24;
  const QPointF at(160, 50);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QImage image(320, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    {
      QPainter p(&image);
      p.setRenderHint(QPainter::Antialiasing);
      drawLabel(p, at, c.text, px, Qt::white, c.bold);
    }
    const QRect box = inked(image);
    ASSERT_FALSE(box.isEmpty()) << "nothing drawn";
    EXPECT_NEAR(box.center().x(), at.x(), px * 0.3);
    EXPECT_NEAR(box.center().y(), at.y(), px * 0.3);
    // About a capital high: not a dot, not a line of text of another size.
    EXPECT_GT(box.height(), px * 0.5);
    EXPECT_LT(box.height(), px * 1.3);
    EXPECT_LT(box.width(), px * 1.2 * c.text.size());
  }
}

// The program's mappings that are font files or the font configuration's cache.
std::vector<std::string> fontMappings(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    for (const char* mark : {".ttf", ".otf", ".ttc", ".pfb", ".pcf", "/fontconfig/"})
      if (lower.find(mark) != std::string::npos) {
        out.push_back(line.substr(std::min(line.size(), line.find('/'))));
        break;
      }
  }
  return out;
}

TEST(SampleLettering, EverySampleDrawsItsDialAndFiguresWithoutLoadingAFont) {
  test::TempDir dir;
  const std::string log = dir.str() + "/opened.log";
  std::vector<std::string> programs;
  for (const auto& set : std::filesystem::directory_iterator(VANTREL_BIN_DIR)) {
    if (set.path().filename().string().rfind("Instruments_", 0) != 0) continue;
    for (const auto& f : std::filesystem::directory_iterator(set.path()))
      if (f.path().extension() == ".exe") programs.push_back(f.path().string());
  }
  ASSERT_FALSE(programs.empty());
  std::vector<std::string> env = {"APPDATA=" + dir.str(), "HOME=" + dir.str(),
                                  "QT_QPA_PLATFORM=offscreen", "VANTREL_SAMPLE_WINDOW_LOG=" + log};
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<pid_t> pids;
  struct Reap {
    std::vector<pid_t>& all;
    ~Reap() {
      for (pid_t pid : all) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reap{pids};
  for (const std::string& program : programs) {
    // No feed: the needles and figures drift, so the faces draw them frame after frame.
    std::vector<std::string> args = {program, "49101", "P",     "127.0.0.1", "", "1",
                                     "true",  "0",     "false", "1",         ""};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    pids.push_back(pid);
  }
  // Each says where its window opened once it is shown; then a second of frames.
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  auto opened = [&] {
    std::ifstream in(log);
    return static_cast<std::size_t>(
        std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
  };
  while (opened() < programs.size() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_EQ(opened(), programs.size());
  std::this_thread::sleep_for(1s);
  for (std::size_t i = 0; i < programs.size(); ++i) {
    ASSERT_EQ(::waitpid(pids[i], nullptr, WNOHANG), 0) << programs[i] << " ended";
    const std::vector<std::string> fonts = fontMappings(pids[i]);
    EXPECT_TRUE(fonts.empty()) << programs[i] << " maps " << fonts.front();
  }
}

}  // namespace
}  // namespace vantrel::instrument
