#pragma once

#include <QString>

// What assistive technology reads of a tile and what it may do with one. PromptTileView provides
// it and PromptTileAccessible reads it, so the accessible needs nothing else of the view.
class AccessibleTile {
public:
    virtual ~AccessibleTile() = default;

    // The tile's state as spoken: "Copied", "Selected", "Retry Copy" or nothing.
    virtual QString accessibleValue() const = 0;
    virtual bool isSelected() const = 0;
    virtual bool isHovered() const = 0;
    // What a press does: copy.
    virtual void activate() = 0;
};
