#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QString>
#include <QStringList>

class QFontMetricsF;
class QPainter;

namespace ElidedText {
// The text cut at its end to the width: the ellipsis follows the last kept character directly,
// never a blank that stood before the cut (Qt keeps it: "Review the …").
QString right(const QFontMetricsF& metrics, const QString& text, qreal width);
// The same tidying for a text that already ends in an ellipsis.
QString tidied(QString text);
} // namespace ElidedText

// A text wrapped to a width and cut after a number of lines, the last kept line ending in an
// ellipsis when text was left out. Laid out once through QTextLayout; painting only draws lines.
class ElidedTextBlock {
public:
    // The widths the lines may take.
    struct Shape {
        qreal width = 0;
        // Narrows the first line, for a control drawn beside it; 0 keeps it at `width`.
        qreal firstLineWidth = 0;
        // Narrows the last line the block may have (line maxLines), for a mark drawn beside it; 0
        // keeps it at `width`.
        qreal lastLineWidth = 0;
        // A word too long for its line breaks at the line's end rather than losing its end to an
        // ellipsis.
        bool breakLongWords = false;
    };

    void setText(const QString& text, const QFont& font, const Shape& shape, int maxLines, qreal lineSpacing = 0);
    void setText(const QString& text, const QFont& font, qreal width, int maxLines, qreal lineSpacing = 0,
                 qreal lastLineWidth = 0);

    const QStringList& lines() const { return m_lines; }
    const QFont& font() const { return m_font; }
    bool isElided() const { return m_elided; }
    // A word was too long for its line and lost its end (never with breakLongWords).
    bool cutsWord() const { return m_cutsWord; }
    qreal lineHeight() const { return m_lineHeight; }
    qreal height() const;
    void paint(QPainter& painter, const QPointF& topLeft, const QColor& color) const;

private:
    QFont m_font;
    QStringList m_lines;
    qreal m_lineHeight = 0;
    qreal m_ascent = 0;
    qreal m_lineSpacing = 0;
    bool m_elided = false;
    bool m_cutsWord = false;
};
