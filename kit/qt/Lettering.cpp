#include "Lettering.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace vantrel::instrument::lettering {

namespace {

// A glyph on a grid 6 units tall (0 at the top of a capital, 6 on the base line) and
// Width units wide: polylines of "x,y" points, the lines split by '|'.
struct Glyph {
  char16_t Char;
  float Width;
  const char* Strokes;
};

constexpr Glyph kGlyphs[] = {
    {u'0', 4, "1,0 3,0 4,1 4,5 3,6 1,6 0,5 0,1 1,0"},
    {u'1', 1.5f, "0,1.2 1.5,0 1.5,6"},
    {u'2', 4, "0,1 1,0 3,0 4,1 4,2.2 0,6 4,6"},
    {u'3', 4, "0,1 1,0 3,0 4,1 4,2 3,3 1.6,3|3,3 4,4 4,5 3,6 1,6 0,5"},
    {u'4', 4, "3,6 3,0 0,4 4,4"},
    {u'5', 4, "4,0 0.3,0 0,2.7 3,2.7 4,3.7 4,5 3,6 1,6 0,5"},
    {u'6', 4, "3.8,0.8 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.7 3,2.7 0,2.7"},
    {u'7', 4, "0,0 4,0 1.4,6"},
    {u'8', 4, "1,3 0,2 0,1 1,0 3,0 4,1 4,2 3,3 1,3 0,4 0,5 1,6 3,6 4,5 4,4 3,3"},
    {u'9', 4, "4,3.3 1,3.3 0,2.3 0,1 1,0 3,0 4,1 4,5 3,6 1,6 0.2,5.2"},
    {u'A', 4.4f, "0,6 2.2,0 4.4,6|0.75,4 3.65,4"},
    {u'B', 4, "0,3 3,3 4,4 4,5 3,6 0,6 0,0 2.8,0 3.8,1 3.8,2 2.8,3"},
    {u'C', 4, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5"},
    {u'D', 4, "0,0 2.5,0 4,1.5 4,4.5 2.5,6 0,6 0,0"},
    {u'E', 3.6f, "3.6,0 0,0 0,6 3.6,6|0,3 3,3"},
    {u'F', 3.6f, "3.6,0 0,0 0,6|0,3 3,3"},
    {u'G', 4, "4,1 3,0 1,0 0,1 0,5 1,6 3,6 4,5 4,3.4 2.4,3.4"},
    {u'H', 4, "0,0 0,6|4,0 4,6|0,3 4,3"},
    {u'I', 0, "0,0 0,6"},
    {u'J', 3.6f, "3.6,0 3.6,5 2.6,6 1,6 0,5"},
    {u'K', 4, "0,0 0,6|4,0 0,4|1.4,2.6 4,6"},
    {u'L', 3.4f, "0,0 0,6 3.4,6"},
    {u'M', 5, "0,6 0,0 2.5,4 5,0 5,6"},
    {u'N', 4, "0,6 0,0 4,6 4,0"},
    {u'O', 4.4f, "1.1,0 3.3,0 4.4,1.1 4.4,4.9 3.3,6 1.1,6 0,4.9 0,1.1 1.1,0"},
    {u'P', 4, "0,6 0,0 3,0 4,1 4,2 3,3 0,3"},
    {u'Q', 4.4f, "1.1,0 3.3,0 4.4,1.1 4.4,4.9 3.3,6 1.1,6 0,4.9 0,1.1 1.1,0|2.6,4.4 4.4,6.2"},
    {u'R', 4, "0,6 0,0 3,0 4,1 4,2 3,3 0,3|2,3 4,6"},
    {u'S', 4, "4,1 3,0 1,0 0,1 0,2 1,3 3,3 4,4 4,5 3,6 1,6 0,5"},
    {u'T', 4.4f, "0,0 4.4,0|2.2,0 2.2,6"},
    {u'U', 4, "0,0 0,5 1,6 3,6 4,5 4,0"},
    {u'V', 4.4f, "0,0 2.2,6 4.4,0"},
    {u'W', 5.6f, "0,0 1.3,6 2.8,1.6 4.3,6 5.6,0"},
    {u'X', 4, "0,0 4,6|4,0 0,6"},
    {u'Y', 4.4f, "0,0 2.2,3 4.4,0|2.2,3 2.2,6"},
    {u'Z', 4, "0,0 4,0 0,6 4,6"},
    {u' ', 2.2f, ""},
    {u'.', 0, "0,5.8 0,6"},
    {u',', 0.6f, "0.6,5.6 0.6,6 0,7"},
    {u':', 0, "0,1.6 0,1.8|0,5.8 0,6"},
    {u'-', 2.6f, "0,3.2 2.6,3.2"},
    {u'+', 3.6f, "0,3 3.6,3|1.8,1.2 1.8,4.8"},
    {u'/', 3, "0,6 3,0"},
    {u'%', 4.4f, "0,6 4.4,0|0,1 0.8,0.2 1.6,1 0.8,1.8 0,1|2.8,5 3.6,4.2 4.4,5 3.6,5.8 2.8,5"},
    {u'\u00b0', 2, "0.6,0 1.4,0 2,0.6 2,1.4 1.4,2 0.6,2 0,1.4 0,0.6 0.6,0"},
};

// Capitals are 0.72 of the pixel size, as with the usual sans-serif fonts; letters in small
// type are capitals this much smaller.
constexpr double kCapital = 0.72;
constexpr double kSmall = 0.76;
// Between two glyphs, in grid units, besides the pen.
constexpr double kGap = 1.5;

const Glyph* find(char16_t c) {
  for (const Glyph& g : kGlyphs)
    if (g.Char == c) return &g;
  return nullptr;
}

// The glyph and its scale for one character; lower case in small capitals.
std::optional<std::pair<const Glyph*, double>> glyphFor(QChar ch) {
  char16_t c = ch.unicode();
  double scale = 1;
  if (c >= u'a' && c <= u'z') {
    c = static_cast<char16_t>(c - u'a' + u'A');
    scale = kSmall;
  }
  const Glyph* g = find(c);
  if (g == nullptr) return std::nullopt;
  return std::make_pair(g, scale);
}

double advance(const Glyph& g, double scale) { return (g.Width + kGap) * scale; }

// Reads "x,y" numbers from s at i; false at the end of a line or of the text.
bool nextPoint(const char* s, std::size_t& i, double& x, double& y) {
  auto number = [&](double& out) {
    double v = 0, f = 0;
    bool any = false;
    for (; s[i] >= '0' && s[i] <= '9'; ++i, any = true) v = v * 10 + (s[i] - '0');
    if (s[i] == '.') {
      double step = 0.1;
      for (++i; s[i] >= '0' && s[i] <= '9'; ++i, step /= 10, any = true) f += (s[i] - '0') * step;
    }
    out = v + f;
    return any;
  };
  while (s[i] == ' ') ++i;
  if (s[i] == 0 || s[i] == '|') return false;
  if (!number(x) || s[i] != ',') return false;
  ++i;
  return number(y);
}

}  // namespace

bool covers(const QString& text) {
  for (QChar ch : text)
    if (!glyphFor(ch)) return false;
  return true;
}

double width(const QString& text, double pixelSize) {
  const double unit = pixelSize * kCapital / 6.0;
  double units = 0;
  for (QChar ch : text) {
    const auto g = glyphFor(ch);
    if (!g) return 0;
    units += advance(*g->first, g->second);
  }
  return text.isEmpty() ? 0 : (units - kGap) * unit;
}

void draw(QPainter& p, QPointF at, const QString& text, double pixelSize, const QColor& colour,
          bool bold) {
  if (text.isEmpty() || !covers(text)) return;
  const double unit = pixelSize * kCapital / 6.0;
  QPen pen(colour, pixelSize * (bold ? 0.13 : 0.085), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  // Centred on at: half the width to the left, half a capital above.
  double x = at.x() - width(text, pixelSize) / 2;
  const double base = at.y() + 3 * unit;
  std::array<QPointF, 24> line;
  for (QChar ch : text) {
    const auto [g, scale] = *glyphFor(ch);
    const double u = unit * scale;
    const char* s = g->Strokes;
    std::size_t i = 0;
    while (s[i] != 0) {
      std::size_t n = 0;
      double gx = 0, gy = 0;
      while (n < line.size() && nextPoint(s, i, gx, gy))
        line[n++] = QPointF(x + gx * u, base - (6 - gy) * u);
      if (n > 1) p.drawPolyline(line.data(), static_cast<int>(n));
      while (s[i] != 0 && s[i] != '|') ++i;
      if (s[i] == '|') ++i;
    }
    x += advance(*g, scale) * unit;
  }
}

}  // namespace vantrel::instrument::lettering
