#pragma once
// The lettering of dials and figures: strokes of a small built-in alphabet, drawn with the
// painter's own lines. A face's figures then need neither font files nor the text-shaping
// libraries in memory; a label holding a character outside the alphabet is drawn with the
// system's fonts instead.
#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

namespace vantrel::instrument::lettering {

// Whether every character of text is in the built-in alphabet.
bool covers(const QString& text);

// Width of text in pixels at pixelSize; 0 when covers(text) is false.
double width(const QString& text, double pixelSize);

// Draws text centred on at, its capitals pixelSize * 0.72 tall, as a font of that pixel
// size would. Nothing for a text that covers() refuses.
void draw(QPainter& p, QPointF at, const QString& text, double pixelSize, const QColor& colour,
          bool bold);

}  // namespace vantrel::instrument::lettering
