/*
 * Builds the mark from a square tile that paints itself and two text labels beside it. The tile
 * settles on its picture once, in its constructor; from then on both painting and showsImage()
 * depend on whether that pixmap is null. The tile scales with the requested size, while the words
 * keep the sizes the theme gives them.
 */
#include "brand_logo.h"

#include "raw_image.h"
#include "rounded_panel.h"
#include "text_label.h"
#include "theme/app_theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

class BrandLogo::Tile : public QWidget {
public:
    Tile(int size, const QString &imagePath, QWidget *parent)
        : QWidget(parent)
        , _size(size)
    {
        setFixedSize(size, size);
        // The build decoded the usual picture already; any other is decoded here.
        if (imagePath == BrandLogo::defaultImagePath())
            _image = QPixmap::fromImage(RawImage::fromResource(QStringLiteral(":/images/marlox_logo.raw")));
        // Reached with any other path, and also when the decoded picture came back null. If this
        // load fails too, the pixmap stays null and paintEvent() draws the fallback.
        if (_image.isNull())
            _image.load(imagePath);
    }

    bool showsImage() const { return !_image.isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Set before either branch, so the picture and the gradient get the same rounded corners.
        painter.setClipPath(RoundedPanel::outline(rect(), AppTheme::Radius::logo, 0));
        if (!_image.isNull()) {
            // Scales the picture to the whole square, whatever its own size.
            painter.drawPixmap(rect(), _image);
            return;
        }
        // Fallback: blue at the bottom-left to cyan at the top-right, with the initial on it.
        QLinearGradient gradient(rect().bottomLeft(), rect().topRight());
        gradient.setColorAt(0, QColor::fromRgba(AppTheme::primary));
        gradient.setColorAt(1, QColor::fromRgba(AppTheme::accent));
        painter.fillRect(rect(), gradient);
        painter.setPen(QColor::fromRgba(AppTheme::white));
        // The initial grows with the tile: at twice AppTheme::Logo::tile it is twice as large.
        painter.setFont(
            AppTheme::uiFont(AppTheme::Logo::initialSize * _size / AppTheme::Logo::tile, AppTheme::Weight::black));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("M"));
    }

private:
    int _size;
    QPixmap _image;
};

BrandLogo::BrandLogo(int size, QWidget *parent, const QString &imagePath)
    : QWidget(parent)
    , _tile(new Tile(size, imagePath, this))
{
    setObjectName(QStringLiteral("brandLogo"));
    setAccessibleName(QStringLiteral("Marlox Torvane"));
    auto *glow = new QGraphicsDropShadowEffect(_tile);
    glow->setColor(AppTheme::withOpacity(AppTheme::accent, AppTheme::Logo::glowStrength));
    glow->setBlurRadius(AppTheme::Logo::glowBlur);
    glow->setOffset(0, glowOffset);
    // The effect sits on the tile alone, so the words cast no glow.
    _tile->setGraphicsEffect(glow);

    auto makeLine = [this](const QString &text, int px, int weight, qreal spacing, QRgb colour) {
        auto *label = new TextLabel(text, this);
        QFont font = AppTheme::uiFont(px, weight);
        // The spacing is an absolute distance, so it does not change with the font size.
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        label->setFont(font);
        AppTheme::setTextColor(label, colour);
        return label;
    };
    auto *words = new QVBoxLayout;
    words->setContentsMargins(0, 0, 0, 0);
    words->setSpacing(0);
    words->addWidget(makeLine(QStringLiteral("MARLOX"), AppTheme::Logo::wordSize, AppTheme::Weight::black,
                              AppTheme::Logo::wordSpacing, AppTheme::white));
    words->addWidget(makeLine(QStringLiteral("TORVANE"), AppTheme::Logo::subwordSize, AppTheme::Weight::bold,
                              AppTheme::Logo::subwordSpacing, AppTheme::accent));

    auto *row = new QHBoxLayout(this);
    // The glow is drawn outside the tile, so the layout leaves room for it. It is shifted down,
    // hence the larger bottom margin: a margin of 20 and an offset of 4 would give 24. The right
    // side needs none, as the words follow there.
    row->setContentsMargins(glowMargin, glowMargin, 0, glowMargin + glowOffset);
    row->setSpacing(AppTheme::Gap::row);
    row->addWidget(_tile, 0, Qt::AlignVCenter);
    row->addLayout(words);
    // Takes the spare width, so the tile and the words stay together at the left.
    row->addStretch(1);
}

QString BrandLogo::defaultImagePath()
{
    return QStringLiteral(":/images/marlox_logo.png");
}

bool BrandLogo::showsImage() const
{
    return _tile->showsImage();
}
