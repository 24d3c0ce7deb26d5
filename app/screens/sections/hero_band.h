#pragma once

#include "app_export.h"
#include "theme/design.h"

#include <QImage>
#include <QWidget>

// The Connect section's hero band. The decorative globe is painted behind the right part of the band,
// fading out to the left; it is painted, not a child, so it takes no pointer input, and without the
// picture nothing is drawn in its place. It lies only behind empty space: where the title, the tagline or
// the badges reach into its box, the picture starts to the right of them and fades in from there, and
// where no room is left it is not drawn.
class MARLOX_APP_EXPORT HeroBand : public QWidget {
    Q_OBJECT

public:
    explicit HeroBand(QWidget *parent = nullptr);

    // The picture's box, placed from the band's top and right edge (AppTheme::Hero).
    static constexpr QSize pictureBox{AppTheme::Hero::pictureWidth, AppTheme::Hero::pictureHeight};

    // The part of the picture's box left free by the band's text (x in band coordinates); empty when the
    // picture is not drawn.
    QRect pictureArea() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _contentRight() const;

    bool _loaded = false;
    QImage _picture;
    QImage _faded;
    int _fadedFrom = -1;
};
