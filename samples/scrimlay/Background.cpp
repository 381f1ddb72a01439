#include "scrimlay/Background.h"

#include <QPainter>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <vantrel/Instrument.h>

namespace vantrel::samples {

using instrument::IniText;

namespace {

bool sameIgnoringCase(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return i == a.size() && b[i] == '\0';
}

// A colour text: one of the plain colour names, or a number (decimal, or "$" and
// hexadecimal digits) holding 00BBGGRR. System colours and anything else give false.
bool colourValue(const std::string& text, std::uint32_t& out) {
  static const struct {
    const char* name;
    std::uint32_t value;
  } names[] = {
      {"clBlack", 0x000000}, {"clMaroon", 0x000080},     {"clGreen", 0x008000},
      {"clOlive", 0x008080}, {"clNavy", 0x800000},       {"clPurple", 0x800080},
      {"clTeal", 0x808000},  {"clGray", 0x808080},       {"clSilver", 0xC0C0C0},
      {"clRed", 0x0000FF},   {"clLime", 0x00FF00},       {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF},    {"clAqua", 0xFFFF00},
      {"clWhite", 0xFFFFFF}, {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xF0CAA6},
      {"clCream", 0xF0FBFF}, {"clMedGray", 0xA4A0A0},
  };
  for (const auto& n : names)
    if (sameIgnoringCase(text, n.name)) {
      out = n.value;
      return true;
    }
  if (text.empty() || text.size() > 12) return false;
  const bool hex =
      text[0] == '$' || (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
  const char* first = text.data() + (text[0] == '$' ? 1 : hex ? 2 : 0);
  const char* last = text.data() + text.size();
  long long v = 0;
  const auto [end, ec] = std::from_chars(first, last, v, hex ? 16 : 10);
  if (ec != std::errc() || end != last || first == last || v < 0 || v > 0xFFFFFFFFLL) return false;
  out = static_cast<std::uint32_t>(v);
  return (out & 0xFF000000u) == 0;
}

QColor colorFrom(const IniText& ini, const char* key, QColor fallback) {
  std::uint32_t v = 0;
  if (!colourValue(ini.get("Settings", key), v)) return fallback;
  return QColor(static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                static_cast<int>((v >> 16) & 0xFF));
}

int integerFrom(const IniText& ini, const char* section, const char* key, int fallback, int min,
                int max) {
  const std::string text = ini.get(section, key);
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return fallback;
  return std::clamp(v, min, max);
}

bool flagFrom(const IniText& ini, const char* key, bool fallback) {
  return integerFrom(ini, "Settings", key, fallback ? 1 : 0, -1000000, 1000000) != 0;
}

}  // namespace

Background readBackground(const std::string& folder) {
  const IniText ini(folder + "/Scrimlay.ini");
  Background b;
  b.Type = integerFrom(ini, "Settings", "Type", 0, -1000000, 1000000);
  const std::string image = ini.get("Settings", "ImageFileName");
  // Only a file of the panel folder: a name with a folder in it is cut to its file name.
  const std::size_t slash = image.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
  if (!name.empty()) b.ImagePath = folder + "/" + name;
  b.Color = colorFrom(ini, "Color", Qt::black);
  b.FrameColor = colorFrom(ini, "FrameColor", Qt::black);
  b.Width = integerFrom(ini, "Settings", "Width", 800, 1, 32767);
  b.Height = integerFrom(ini, "Settings", "Height", 600, 1, 32767);
  b.UseImageSize = flagFrom(ini, "UseImageSize", true);
  b.ShowFrame = flagFrom(ini, "ShowFrame", true);
  b.FrameWidth = integerFrom(ini, "Settings", "FrameWidth", 1, 0, 32767);
  b.ShowGrid = flagFrom(ini, "ShowGrid", false);
  b.GridSpacing = integerFrom(ini, "Settings", "GridSpacing", 40, 0, 32767);
  b.SizeType = integerFrom(ini, "Settings", "SizeType", 0, -1000000, 1000000);
  b.Monitor = integerFrom(ini, "Settings", "Monitor", 0, -1000000, 1000000);
  b.Top = integerFrom(ini, "Position", "Top", 0, -32768, 32767);
  b.Left = integerFrom(ini, "Position", "Left", 0, -32768, 32767);
  return b;
}

QRect backgroundRect(const Background& b, const QImage& picture) {
  if (b.Type == 1 && b.UseImageSize && !picture.isNull())
    return {b.Left, b.Top, picture.width(), picture.height()};
  return {b.Left, b.Top, std::max(1, b.Width), std::max(1, b.Height)};
}

void paintBackground(QPainter& p, const QSize& size, const Background& b, const QImage& picture) {
  const QRect all(QPoint(0, 0), size);
  p.fillRect(all, b.Color);
  if (b.Type == 1) {
    if (!picture.isNull()) p.drawImage(all, picture);
    return;
  }
  if (b.ShowGrid && b.GridSpacing > 0) {
    p.setPen(QPen(b.FrameColor, 1));
    for (int x = b.GridSpacing; x < size.width(); x += b.GridSpacing)
      p.drawLine(x, 0, x, size.height() - 1);
    for (int y = b.GridSpacing; y < size.height(); y += b.GridSpacing)
      p.drawLine(0, y, size.width() - 1, y);
  }
  if (b.ShowFrame && b.FrameWidth > 0) {
    const int w = std::min(b.FrameWidth, std::min(size.width(), size.height()) / 2);
    p.fillRect(QRect(0, 0, size.width(), w), b.FrameColor);
    p.fillRect(QRect(0, size.height() - w, size.width(), w), b.FrameColor);
    p.fillRect(QRect(0, 0, w, size.height()), b.FrameColor);
    p.fillRect(QRect(size.width() - w, 0, w, size.height()), b.FrameColor);
  }
}

}  // namespace vantrel::samples
