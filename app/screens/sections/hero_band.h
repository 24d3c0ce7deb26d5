#pragma once

#include <QImage>
#include <QWidget>

// The Connect section's hero band. The decorative globe is painted behind the right part of the band,
// fading out to the left; it is painted, not a child, so it takes no pointer input, and without the
// picture nothing is drawn in its place.
class HeroBand : public QWidget {
public:
    explicit HeroBand(QWidget *parent = nullptr);

    // The picture's box: 380 by 185, 12 from the top and 16 from the right edge.
    static constexpr QSize pictureBox{380, 185};

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QImage _fade(const QSize &box);

    bool _loaded = false;
    QImage _faded;
};
