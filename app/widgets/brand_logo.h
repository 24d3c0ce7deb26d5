#pragma once

#include "app_export.h"
#include "theme/design.h"

#include <QWidget>

class QLabel;

// The product's mark: the logo tile (the image asset, or a gradient tile with an "M" when it cannot be
// loaded) and the two-line word mark beside it.
class MARLOX_APP_EXPORT BrandLogo : public QWidget {
    Q_OBJECT

public:
    explicit BrandLogo(int size = AppTheme::Logo::tile, QWidget *parent = nullptr,
                       const QString &imagePath = defaultImagePath());

    static QString defaultImagePath();
    // Room kept around the tile for its glow, on the left, top and bottom: the mark's own space, so that
    // whoever places the mark places the glow too. The tile itself sits this far in from the mark's corner.
    static constexpr int glowMargin = AppTheme::Logo::glowMargin;
    static constexpr int glowOffset = AppTheme::Logo::glowOffset; // the glow lies this much lower
    // True when the tile shows the image asset, false when it fell back to the gradient.
    bool showsImage() const;

private:
    class Tile;
    Tile *_tile;
};
