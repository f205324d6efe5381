/*
 * Computes the stage's geometry from header heights and tile counts alone. The constructor stacks
 * the sections and records each top and the total height, while the static helpers give the tile
 * size, the tile position and the block and section heights for a layout mode. tilesMeeting turns
 * the row arithmetic around to find which tiles of a section a band of stage rows touches.
 */
#include "panel/tiles/PromptStageLayout.h"

#include <algorithm>

namespace {

int columns(PromptPanelLayoutMode mode) {
    return mode == PromptPanelLayoutMode::list ? 1 : 3;
}

// Rounds towards negative infinity, for rows above a block.
int floorDiv(int a, int b) {
    // Assumes b > 0: floorDiv(-1, 126) is -1, where plain division gives 0.
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

PromptStageLayout::PromptStageLayout(PromptPanelLayoutMode mode, const QList<Section>& sections, int listTileHeight)
    : m_mode(mode), m_listTileHeight(listTileHeight), m_sections(sections) {
    m_tops.reserve(sections.size());
    int y = 0;
    for (const Section& section : sections) {
        m_tops.append(y);
        y += sectionHeight(section, mode, listTileHeight) + sectionSpacing;
    }
    // The trailing gap is dropped: sections 40 and 100 high get tops 0 and 52 and a height of 152.
    m_height = sections.isEmpty() ? 0 : y - sectionSpacing;
}

QSize PromptStageLayout::tileSize(PromptPanelLayoutMode mode, int listTileHeight) {
    return mode == PromptPanelLayoutMode::list ? QSize(410, listTileHeight) : QSize(130, 116);
}

QPoint PromptStageLayout::tilePosition(int index, PromptPanelLayoutMode mode, int listTileHeight) {
    const QSize size = tileSize(mode, listTileHeight);
    const int perRow = columns(mode);
    return QPoint((index % perRow) * (size.width() + spacing), (index / perRow) * (size.height() + spacing));
}

int PromptStageLayout::blockHeight(int count, PromptPanelLayoutMode mode, int listTileHeight) {
    if (count <= 0) {
        return 0;
    }
    const int perRow = columns(mode);
    // Rounds up: 7 grid tiles make 3 rows, 3 × 116 + 2 × 10 = 368 high.
    const int rows = (count + perRow - 1) / perRow;
    return rows * tileSize(mode, listTileHeight).height() + (rows - 1) * spacing;
}

int PromptStageLayout::sectionHeight(const Section& section, PromptPanelLayoutMode mode, int listTileHeight) {
    const int block = blockHeight(section.count, mode, listTileHeight);
    return section.headerHeight + (block > 0 ? spacing + block : 0);
}

QRect PromptStageLayout::sectionRect(int index) const {
    return QRect(0, m_tops[index], blockWidth, sectionHeight(m_sections[index], m_mode, m_listTileHeight));
}

QRect PromptStageLayout::tileRect(int section, int index) const {
    return QRect(tilePosition(index, m_mode, m_listTileHeight) + QPoint(0, m_sections[section].headerHeight + spacing),
                 tileSize(m_mode, m_listTileHeight));
}

PromptStageLayout::Range PromptStageLayout::tilesMeeting(int section, int top, int bottom) const {
    const Section& s = m_sections[section];
    if (s.count <= 0 || bottom <= top) {
        return {};
    }
    const int blockTop = m_tops[section] + s.headerHeight + spacing;
    const int tileHeight = tileSize(m_mode, m_listTileHeight).height();
    const int pitch = tileHeight + spacing;
    const int perRow = columns(m_mode);
    const int rows = (s.count + perRow - 1) / perRow;
    // Row r covers [blockTop + r * pitch, blockTop + r * pitch + tileHeight).
    const int firstRow = std::max(0, floorDiv(top - blockTop - tileHeight, pitch) + 1);
    const int endRow = std::min(rows, floorDiv(bottom - blockTop - 1, pitch) + 1);
    if (endRow <= firstRow) {
        return {};
    }
    // The last row may be partial, so last is capped at the count.
    return {firstRow * perRow, std::min(s.count, endRow * perRow)};
}
