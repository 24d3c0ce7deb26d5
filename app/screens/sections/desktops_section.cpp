#include "desktops_section.h"

#include "screens/remote_session_dialog.h"
#include "theme/app_theme.h"
#include "widgets/elided_label.h"
#include "widgets/icon.h"
#include "widgets/notice_host.h"
#include "widgets/qr_view.h"
#include "widgets/text_label.h"

#include <limits>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Lays its items out in rows, left to right, starting a new row when the width runs out.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing)
        : QLayout(parent)
        , _hSpacing(horizontalSpacing)
        , _vSpacing(verticalSpacing)
    {
        setContentsMargins(0, 0, 0, 0);
    }
    ~FlowLayout() override
    {
        while (QLayoutItem *item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem *item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    QLayoutItem *itemAt(int index) const override { return _items.value(index); }
    QLayoutItem *takeAt(int index) override
    {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return _arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect &rect) override
    {
        QLayout::setGeometry(rect);
        _arrange(rect, true);
    }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        QSize size;
        for (const QLayoutItem *item : _items)
            size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }

private:
    int _arrange(const QRect &rect, bool apply) const
    {
        const QMargins m = contentsMargins();
        const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
        int x = area.x();
        int y = area.y();
        int rowHeight = 0;
        for (QLayoutItem *item : _items) {
            if (item->isEmpty())
                continue;
            const QSize hint = item->sizeHint();
            if (x > area.x() && x + hint.width() > area.right() + 1) {
                x = area.x();
                y += rowHeight + _vSpacing;
                rowHeight = 0;
            }
            if (apply)
                item->setGeometry(QRect(QPoint(x, y), QSize(qMin(hint.width(), area.width()), hint.height())));
            x += hint.width() + _hSpacing;
            rowHeight = qMax(rowHeight, hint.height());
        }
        return y + rowHeight - rect.y() + m.bottom();
    }

    QList<QLayoutItem *> _items;
    int _hSpacing;
    int _vSpacing;
};

// The hero band: the decorative globe is painted behind the right part of the band, fading out to the
// left. It is painted, not a child, so it takes no pointer input; without the picture nothing is drawn.
class HeroBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const QSize box(380, 185);
        if (!_loaded) {
            _loaded = true;
            _faded = _fade(box);
        }
        if (_faded.isNull())
            return;
        const QRect target(width() - 16 - box.width(), 12, box.width(), box.height());
        QPainter painter(this);
        painter.drawImage(target.topLeft(), _faded);
    }

private:
    // The picture at its drawn size with the fade applied, or a null image when it cannot be read. It is
    // decoded straight at that size, which is quicker and keeps no full-size copy in memory.
    static QImage _fade(const QSize &box)
    {
        QImageReader reader(QStringLiteral(":/images/hero_globe_bg.jpg"));
        QSize size = reader.size();
        if (!size.isValid())
            return {};
        // Scaled down to fit (never up) and aligned to the right edge of the box.
        if (size.width() > box.width() || size.height() > box.height())
            size = size.scaled(box, Qt::KeepAspectRatio);
        reader.setScaledSize(size);
        const QImage picture = reader.read();
        if (picture.isNull())
            return {};
        QImage image(box, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const QRect drawn(box.width() - size.width(), (box.height() - size.height()) / 2, size.width(), size.height());
        painter.drawImage(drawn, picture);
        // Opaque from the right edge over 45 % of the width, 70 % at three quarters, clear at the left.
        QLinearGradient fade(box.width(), 0, 0, 0);
        fade.setColorAt(0.0, QColor(0, 0, 0, 255));
        fade.setColorAt(0.45, QColor(0, 0, 0, 255));
        fade.setColorAt(0.75, QColor(0, 0, 0, 179));
        fade.setColorAt(1.0, QColor(0, 0, 0, 0));
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(image.rect(), fade);
        return image;
    }

    bool _loaded = false;
    QImage _faded;
};

// The own desk ID in large letter-spaced monospace, shrunk (never cut) to fit its box.
class FittedLabel : public QLabel {
public:
    FittedLabel(QWidget *parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    static constexpr int fullPixelSize = 30;

    QFont fittedFont() const
    {
        QFont font = _font(fullPixelSize);
        const int natural = QFontMetrics(font).horizontalAdvance(text());
        const int room = contentsRect().width();
        if (natural > room && natural > 0) {
            const int px = qMax(6, int(fullPixelSize * double(room) / natural));
            font = _font(px);
            // Letter spacing and hinting do not scale exactly: step down until it fits.
            for (int p = px; p > 6 && QFontMetrics(font).horizontalAdvance(text()) > room; --p)
                font = _font(p - 1);
        }
        return font;
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(_font(fullPixelSize));
        return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
    }
    QSize minimumSizeHint() const override { return {24, QFontMetrics(_font(fullPixelSize)).height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(fittedFont());
        painter.setPen(Qt::white);
        painter.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static QFont _font(int pixelSize)
    {
        QFont font = AppTheme::monoFont(pixelSize, QFont::Bold);
        font.setLetterSpacing(QFont::AbsoluteSpacing, pixelSize / 10.0);
        return font;
    }
};

// One of the three kinds of session: icon and title on one line, the subtitle under them.
class ProtocolButton : public QAbstractButton {
public:
    ProtocolButton(const QString &icon, const QString &title, const QString &subtitle, QWidget *parent)
        : QAbstractButton(parent)
        , _icon(icon)
        , _subtitle(subtitle)
    {
        setText(title);
        setAccessibleName(title);
        setAccessibleDescription(subtitle);
        setCheckable(true);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setMinimumWidth(60);
    }
    QSize sizeHint() const override { return {150, 60}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (selected) {
            painter.fillPath(shape, QColor::fromRgba(AppTheme::primary));
        } else {
            painter.fillPath(shape, QColor::fromRgba(AppTheme::windowBackground));
            painter.setPen(
                QPen(underMouse() ? QColor::fromRgba(AppTheme::primary) : QColor::fromRgba(AppTheme::border), 1));
            painter.drawPath(shape);
        }
        if (hasFocus()) {
            painter.setPen(QPen(selected ? QColor(Qt::white) : QColor::fromRgba(AppTheme::accent), 1.5));
            painter.drawPath(shape);
        }

        const int pad = 10;
        const int iconSize = 16;
        const QColor iconColour = selected ? QColor(Qt::white) : QColor::fromRgba(AppTheme::accent);
        const QFont titleFont = AppTheme::uiFont(12, selected ? QFont::Bold : QFont::DemiBold);
        const QFont subtitleFont = AppTheme::uiFont(11);
        const QFontMetrics titleMetrics(titleFont);
        const QFontMetrics subtitleMetrics(subtitleFont);
        const int block = titleMetrics.height() + 2 + subtitleMetrics.height();
        const int top = (height() - block) / 2;

        const QRect iconRect(pad, top + (titleMetrics.height() - iconSize) / 2, iconSize, iconSize);
        painter.drawPixmap(iconRect, Icons::pixmap(_icon, iconColour, iconSize, devicePixelRatioF()));
        const int textLeft = iconRect.right() + 1 + 6;
        const int textWidth = qMax(0, width() - textLeft - pad);
        painter.setFont(titleFont);
        painter.setPen(Qt::white);
        painter.drawText(QRect(textLeft, top, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
        painter.setFont(subtitleFont);
        painter.setPen(selected ? AppTheme::withOpacity(0xFFFFFFFF, 0.8) : QColor::fromRgba(AppTheme::textSecondary));
        const int subtitleWidth = qMax(0, width() - 2 * pad);
        painter.drawText(QRect(pad, top + titleMetrics.height() + 2, subtitleWidth, subtitleMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, subtitleWidth));
    }

private:
    QString _icon;
    QString _subtitle;
};

// A whole row that acts as one button; its children only draw.
class RowButton : public QAbstractButton {
public:
    explicit RowButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        if (isDown() || underMouse())
            painter.fillPath(shape, AppTheme::withOpacity(0xFFFFFFFF, isDown() ? 0.08 : 0.04));
        if (hasFocus()) {
            painter.setPen(QPen(QColor::fromRgba(AppTheme::accent), 1.5));
            painter.drawPath(shape);
        }
    }
    void enterEvent(QEnterEvent *event) override
    {
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }
};

// A rounded, filled and edged box, painted directly: cheaper to build than a style sheet of its own.
class RoundedPanel : public QWidget {
public:
    RoundedPanel(QColor fill, QColor edge, qreal radius, QWidget *parent)
        : QWidget(parent)
        , _fill(fill)
        , _edge(edge)
        , _radius(radius)
    {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const qreal radius = qMin(_radius, box.height() / 2);
        painter.setPen(_edge.isValid() ? QPen(_edge, 1) : QPen(Qt::NoPen));
        painter.setBrush(_fill);
        painter.drawRoundedRect(box, radius, radius);
    }

private:
    QColor _fill;
    QColor _edge;
    qreal _radius;
};

ElidedLabel *elidedLine(const QString &text, QWidget *parent)
{
    auto *l = new ElidedLabel(text, parent);
    l->setFont(AppTheme::uiFont(13));
    AppTheme::setTextColor(l, AppTheme::textSecondary);
    return l;
}

QWidget *card(const QString &name, QWidget *parent)
{
    auto *frame = new RoundedPanel(QColor::fromRgba(AppTheme::surface), QColor::fromRgba(AppTheme::border), 14, parent);
    frame->setObjectName(name);
    return frame;
}

QPushButton *chipButton(const QString &name, const QString &icon, const QString &text, QWidget *parent)
{
    auto *chip = new QPushButton(Icons::icon(icon, QColor::fromRgba(AppTheme::accent), 16), text, parent);
    chip->setObjectName(name);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setFont(AppTheme::uiFont(12, QFont::Medium));
    chip->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2;"
                                       " border-radius: 14px; padding: 5px 12px; }"
                                       "QPushButton:hover { border-color: %3; }"
                                       "QPushButton:focus { border-color: %4; }")
                            .arg(AppTheme::css(AppTheme::windowBackground), AppTheme::css(AppTheme::border),
                                 AppTheme::css(AppTheme::primary), AppTheme::css(AppTheme::accent)));
    return chip;
}

QToolButton *iconButton(const QString &name, const QString &icon, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(Icons::icon(icon, QColor::fromRgba(AppTheme::textSecondary), 20));
    button->setIconSize(QSize(20, 20));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

DesktopsSection::DesktopsSection(const QString &displayDeskId, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("desktopsSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("connectScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto *page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("connectPage"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 20, 32, 32);
    column->setSpacing(0);
    column->addWidget(_buildHeroBand());
    column->addSpacing(16);

    _cardsArea = new QWidget(page);
    _cardsArea->setObjectName(QStringLiteral("cardsArea"));
    _cardsLayout = new QBoxLayout(QBoxLayout::TopToBottom, _cardsArea);
    _cardsLayout->setContentsMargins(0, 0, 0, 0);
    _cardsLayout->setSpacing(16);
    _cardsLayout->addWidget(_buildIdCard(), 1);
    _cardsLayout->addWidget(_buildDialPanel(), 1);
    _cardsArea->installEventFilter(this);
    column->addWidget(_cardsArea);

    // The saved devices follow the dial panel after a gap.
    column->addSpacing(24);
    _savedDevicesArea = new QWidget(page);
    _savedDevicesArea->setObjectName(QStringLiteral("savedDevicesArea"));
    auto *saved = new QVBoxLayout(_savedDevicesArea);
    saved->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_savedDevicesArea);
    column->addStretch(1);
    scroll->setWidget(page);

    setDisplayDeskId(displayDeskId);
    _refresh();
}

QWidget *DesktopsSection::_buildHeroBand()
{
    auto *band = new HeroBand(this);
    band->setObjectName(QStringLiteral("heroBand"));
    band->setMinimumHeight(12 + 185 + 8);
    auto *column = new QVBoxLayout(band);
    column->setContentsMargins(0, 28, 0, 20);
    column->setSpacing(0);

    auto *title = new QLabel(band);
    title->setObjectName(QStringLiteral("heroTitle"));
    title->setTextFormat(Qt::RichText);
    title->setText(QStringLiteral("<span style=\"color:white\">Marlox </span><span style=\"color:%1\">Torvane</span>")
                       .arg(AppTheme::css(AppTheme::accent)));
    title->setAccessibleName(QStringLiteral("Marlox Torvane"));
    title->setFont(AppTheme::uiFont(40, QFont::ExtraBold));
    column->addWidget(title);
    column->addSpacing(6);
    auto *tagline = textLabel(QStringLiteral("Connect to Windows, macOS and Linux. Work Anywhere."),
                              AppTheme::uiFont(15), AppTheme::textSecondary, band);
    tagline->setWordWrap(true);
    column->addWidget(tagline);
    column->addSpacing(22);

    auto *badges = new QWidget(band);
    auto *flow = new FlowLayout(badges, 12, 10);
    flow->addWidget(
        _buildFeatureBadge(QStringLiteral("shield"), QStringLiteral("Secure"), QStringLiteral("End-to-End Encrypted")));
    flow->addWidget(_buildFeatureBadge(QStringLiteral("bolt"), QStringLiteral("Fast"), QStringLiteral("Low Latency")));
    flow->addWidget(
        _buildFeatureBadge(QStringLiteral("public"), QStringLiteral("Reliable"), QStringLiteral("Works Anywhere")));
    column->addWidget(badges);
    column->addStretch(1);
    return band;
}

QWidget *DesktopsSection::_buildFeatureBadge(const QString &icon, const QString &title, const QString &subtitle)
{
    auto *badge =
        new RoundedPanel(AppTheme::withOpacity(AppTheme::surface, 0.75), QColor::fromRgba(AppTheme::border), 12, this);
    badge->setObjectName(QStringLiteral("featureBadge"));
    auto *row = new QHBoxLayout(badge);
    row->setContentsMargins(12, 9, 16, 9);
    row->setSpacing(10);
    row->addWidget(new IconView(icon, QColor::fromRgba(AppTheme::accent), 22, badge), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(textLabel(title, AppTheme::uiFont(13, QFont::Bold), 0xFFFFFFFF, badge));
    texts->addWidget(textLabel(subtitle, AppTheme::uiFont(11), AppTheme::textSecondary, badge));
    row->addLayout(texts);
    return badge;
}

QWidget *DesktopsSection::_buildIdCard()
{
    QWidget *idCard = card(QStringLiteral("idCard"), _cardsArea);
    auto *column = new QVBoxLayout(idCard);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->addWidget(
        textLabel(QStringLiteral("Your Marlox Torvane ID"), AppTheme::uiFont(16, QFont::Bold), 0xFFFFFFFF, idCard), 1);
    auto *viewQr = new QPushButton(Icons::icon(QStringLiteral("qr_code_2"), QColor::fromRgba(AppTheme::accent), 16),
                                   QStringLiteral("View QR"), idCard);
    viewQr->setObjectName(QStringLiteral("viewQrButton"));
    viewQr->setCursor(Qt::PointingHandCursor);
    viewQr->setFont(AppTheme::uiFont(12, QFont::DemiBold));
    viewQr->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1; border: 1px solid transparent;"
                       " border-radius: 6px; padding: 3px 6px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:focus { border-color: %1; }")
            .arg(AppTheme::css(AppTheme::accent), AppTheme::css(AppTheme::accent, 0.10)));
    connect(viewQr, &QPushButton::clicked, this, [this] { _showQrShareDialog(); });
    heading->addWidget(viewQr);
    column->addLayout(heading);
    column->addSpacing(4);
    column->addWidget(elidedLine(QStringLiteral("Share ID or QR code to allow remote access to this device"), idCard));
    column->addSpacing(14);

    // The ID in its box with the copy button, and the QR thumbnail beside it.
    auto *idRow = new QHBoxLayout;
    idRow->setSpacing(12);
    auto *idBox =
        new RoundedPanel(QColor::fromRgba(AppTheme::windowBackground), QColor::fromRgba(AppTheme::border), 10, idCard);
    idBox->setObjectName(QStringLiteral("deskIdBox"));
    idBox->setFixedHeight(56);
    auto *boxRow = new QHBoxLayout(idBox);
    boxRow->setContentsMargins(16, 0, 8, 0);
    boxRow->setSpacing(8);
    _deskIdLabel = new FittedLabel(idBox);
    _deskIdLabel->setObjectName(QStringLiteral("deskIdLabel"));
    boxRow->addWidget(_deskIdLabel, 1);
    QToolButton *copy =
        iconButton(QStringLiteral("copyIdButton"), QStringLiteral("content_copy"), QStringLiteral("Copy ID"), idBox);
    connect(copy, &QToolButton::clicked, this, [this] { _copyDeskId(); });
    boxRow->addWidget(copy);
    idRow->addWidget(idBox, 1);

    auto *thumbnail = new QToolButton(idCard);
    thumbnail->setObjectName(QStringLiteral("qrThumbnail"));
    thumbnail->setFixedSize(56, 56);
    thumbnail->setFocusPolicy(Qt::StrongFocus);
    thumbnail->setCursor(Qt::PointingHandCursor);
    thumbnail->setToolTip(QStringLiteral("Click to expand QR Code / Scan with Marlox Mobile App"));
    thumbnail->setAccessibleName(QStringLiteral("Show QR code"));
    thumbnail->setAccessibleDescription(thumbnail->toolTip());
    thumbnail->setStyleSheet(QStringLiteral("#qrThumbnail, #qrThumbnail:hover { background: white; border: none;"
                                            " border-radius: 6px; padding: 0; }"
                                            "#qrThumbnail:focus { border: 2px solid %1; }")
                                 .arg(AppTheme::css(AppTheme::accent)));
    // The white tile is the code's border: 4 pixels on every side.
    _qrThumbnail = new QrView(QString(), thumbnail);
    _qrThumbnail->setObjectName(QStringLiteral("qrCode"));
    _qrThumbnail->setGeometry(4, 4, 48, 48);
    _qrThumbnail->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(thumbnail, &QToolButton::clicked, this, [this] { _showQrShareDialog(); });
    idRow->addWidget(thumbnail, 0, Qt::AlignVCenter);
    column->addLayout(idRow);
    column->addSpacing(14);

    auto *chips = new QWidget(idCard);
    auto *flow = new FlowLayout(chips, 8, 8);
    auto *status = new RoundedPanel(AppTheme::withOpacity(AppTheme::live, 0.10),
                                    AppTheme::withOpacity(AppTheme::live, 0.30), 14, chips);
    status->setObjectName(QStringLiteral("statusPill"));
    status->setFixedHeight(28);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(10, 0, 12, 0);
    statusRow->setSpacing(6);
    auto *dot = new RoundedPanel(QColor::fromRgba(AppTheme::live), QColor(), 4, status);
    dot->setFixedSize(8, 8);
    statusRow->addWidget(dot, 0, Qt::AlignVCenter);
    statusRow->addWidget(textLabel(QStringLiteral("Ready for connections"), AppTheme::uiFont(12, QFont::Medium),
                                   AppTheme::live, status));
    flow->addWidget(status);
    QPushButton *download = chipButton(QStringLiteral("downloadQrButton"), QStringLiteral("download"),
                                       QStringLiteral("Download QR"), chips);
    connect(download, &QPushButton::clicked, this, [this] { _downloadQrCode(); });
    flow->addWidget(download);
    QPushButton *share =
        chipButton(QStringLiteral("shareButton"), QStringLiteral("share"), QStringLiteral("Share"), chips);
    connect(share, &QPushButton::clicked, this, [this] { _shareQrLink(); });
    flow->addWidget(share);
    column->addWidget(chips);
    column->addSpacing(14);

    auto *divider = new QWidget(idCard);
    divider->setFixedHeight(1);
    AppTheme::setBackground(divider, AppTheme::border);
    column->addWidget(divider);
    column->addSpacing(8);

    auto *unattended = new RowButton(idCard);
    unattended->setObjectName(QStringLiteral("unattendedAccessButton"));
    unattended->setText(QStringLiteral("Unattended Access"));
    unattended->setAccessibleName(QStringLiteral("Unattended Access"));
    unattended->setAccessibleDescription(QStringLiteral("Set a permanent password and configure access"));
    auto *row = new QHBoxLayout(unattended);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(12);
    auto *circle = new RoundedPanel(Qt::transparent, QColor::fromRgba(AppTheme::border), 18, unattended);
    circle->setFixedSize(36, 36);
    auto *circleLayout = new QVBoxLayout(circle);
    circleLayout->setContentsMargins(0, 0, 0, 0);
    circleLayout->addWidget(
        new IconView(QStringLiteral("settings"), QColor::fromRgba(AppTheme::textSecondary), 18, circle), 0,
        Qt::AlignCenter);
    row->addWidget(circle);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        textLabel(QStringLiteral("Unattended Access"), AppTheme::uiFont(14, QFont::DemiBold), 0xFFFFFFFF, unattended));
    ElidedLabel *subtitle = elidedLine(QStringLiteral("Set a permanent password and configure access"), unattended);
    subtitle->setFont(AppTheme::uiFont(12));
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    row->addWidget(
        new IconView(QStringLiteral("chevron_right"), QColor::fromRgba(AppTheme::textSecondary), 20, unattended));
    for (QWidget *child : unattended->findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(unattended, &QAbstractButton::clicked, this, [this] { _showUnattendedAccessDialog(); });
    column->addWidget(unattended);
    column->addStretch(1);
    return idCard;
}

QWidget *DesktopsSection::_buildDialPanel()
{
    QWidget *panel = card(QStringLiteral("dialPanel"), _cardsArea);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(0);

    auto *heading = new QHBoxLayout;
    heading->addWidget(
        textLabel(QStringLiteral("Connect to Remote Device"), AppTheme::uiFont(16, QFont::Bold), 0xFFFFFFFF, panel), 1);
    QPushButton *importQr = chipButton(QStringLiteral("importQrButton"), QStringLiteral("qr_code_scanner"),
                                       QStringLiteral("Import QR"), panel);
    connect(importQr, &QPushButton::clicked, this, [this] { _showImportQrDialog(); });
    heading->addWidget(importQr);
    column->addLayout(heading);
    column->addSpacing(4);
    column->addWidget(elidedLine(QStringLiteral("Enter Desk ID or import QR code to connect without typing"), panel));
    column->addSpacing(14);

    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(8);
    _idController = new QLineEdit(panel);
    _idController->setMaxLength(std::numeric_limits<int>::max()); // no length limit
    _idController->setObjectName(QStringLiteral("dialInput"));
    _idController->setPlaceholderText(QStringLiteral("Enter Desk ID or IP address"));
    _idController->setAccessibleName(QStringLiteral("Desk ID or IP address"));
    _idController->setMinimumHeight(44);
    _idController->setFont(AppTheme::uiFont(14));
    _idController->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; }").arg(AppTheme::css(AppTheme::windowBackground)));
    connect(_idController, &QLineEdit::returnPressed, this, [this] { _handleConnect(); });
    inputRow->addWidget(_idController, 1);
    const QString squareButton =
        QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       "QToolButton:hover { border-color: %3; }"
                       "QToolButton:focus { border-color: %4; }")
            .arg(AppTheme::css(AppTheme::windowBackground), AppTheme::css(AppTheme::border),
                 AppTheme::css(AppTheme::primary), AppTheme::css(AppTheme::accent));
    QToolButton *scan = iconButton(QStringLiteral("scanQrButton"), QStringLiteral("qr_code_scanner"),
                                   QStringLiteral("Import downloaded QR Code image"), panel);
    scan->setFixedSize(44, 44);
    scan->setStyleSheet(squareButton);
    connect(scan, &QToolButton::clicked, this, [this] { _showImportQrDialog(); });
    inputRow->addWidget(scan);
    QToolButton *star = iconButton(QStringLiteral("saveFavoriteButton"), QStringLiteral("star_border"),
                                   QStringLiteral("Save to Favorites"), panel);
    star->setFixedSize(44, 44);
    star->setStyleSheet(squareButton);
    inputRow->addWidget(star);
    column->addLayout(inputRow);
    column->addSpacing(14);

    auto *protocols = new QHBoxLayout;
    protocols->setSpacing(8);
    _protocolGroup = new QButtonGroup(this);
    _protocolGroup->setExclusive(true);
    protocols->addWidget(_buildProtocolButton(0, QStringLiteral("desktop_windows"), QStringLiteral("Remote Desktop"),
                                              QStringLiteral("Windows/Mac")),
                         1);
    protocols->addWidget(_buildProtocolButton(1, QStringLiteral("terminal"), QStringLiteral("SSH Terminal"),
                                              QStringLiteral("Linux/Unix")),
                         1);
    protocols->addWidget(_buildProtocolButton(2, QStringLiteral("folder_shared"), QStringLiteral("SFTP Files"),
                                              QStringLiteral("Transfer files")),
                         1);
    connect(_protocolGroup, &QButtonGroup::idClicked, this, [this](int index) {
        _selectedProtocol = index;
        _refresh();
    });
    column->addLayout(protocols);
    column->addSpacing(16);
    column->addStretch(1);

    auto *connectButton =
        new QPushButton(Icons::icon(QStringLiteral("near_me"), Qt::white, 18), QStringLiteral("Connect"), panel);
    connectButton->setObjectName(QStringLiteral("connectButton"));
    connectButton->setCursor(Qt::PointingHandCursor);
    connectButton->setFixedHeight(40);
    connectButton->setFont(AppTheme::uiFont(14, QFont::Bold));
    connectButton->setStyleSheet(
        QStringLiteral("QPushButton { color: white; border: 1px solid transparent; border-radius: 10px;"
                       " background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 %1, stop:1 %2); }"
                       "QPushButton:hover { border-color: %3; }"
                       "QPushButton:focus { border: 2px solid white; }")
            .arg(AppTheme::css(AppTheme::primary), AppTheme::css(AppTheme::acceptGreen),
                 AppTheme::css(0xFFFFFFFF, 0.35)));
    connect(connectButton, &QPushButton::clicked, this, [this] { _handleConnect(); });
    column->addWidget(connectButton);
    return panel;
}

QAbstractButton *DesktopsSection::_buildProtocolButton(int index, const QString &icon, const QString &title,
                                                       const QString &subtitle)
{
    auto *button = new ProtocolButton(icon, title, subtitle, _cardsArea);
    button->setObjectName(QStringLiteral("protocol:") + title);
    _protocolGroup->addButton(button, index);
    _protocolButtons.append(button);
    return button;
}

void DesktopsSection::setDisplayDeskId(const QString &displayDeskId)
{
    if (displayDeskId == _displayDeskId && !_qrThumbnail->text().isEmpty())
        return;
    _displayDeskId = displayDeskId;
    _deskIdLabel->setText(displayDeskId);
    _deskIdLabel->setAccessibleName(QStringLiteral("Desk ID ") + displayDeskId);
    _deskIdLabel->updateGeometry();
    _qrThumbnail->setText(QStringLiteral("marlox://desk/connect?id=%1&device=macOS-Desk").arg(_digitsDeskId()));
}

QString DesktopsSection::_digitsDeskId() const
{
    QString digits = _displayDeskId;
    return digits.remove(QLatin1Char(' '));
}

void DesktopsSection::_handleConnect(std::optional<QString> overrideTarget, std::optional<QString> overrideType)
{
    const QString target = overrideTarget.value_or(_idController->text()).trimmed();
    if (target.isEmpty()) {
        Notice notice;
        notice.text = QStringLiteral("Please enter a 9-digit Marlox Desk ID to connect");
        notice.background = QColor::fromRgba(AppTheme::orange);
        notice.floating = true;
        notice.durationMs = 4000;
        NoticeHost::show(this, notice);
        return;
    }
    QString protocol;
    if (overrideType)
        protocol = *overrideType;
    else if (_selectedProtocol == 0)
        protocol = QStringLiteral("Remote Desktop");
    else if (_selectedProtocol == 1)
        protocol = QStringLiteral("SSH Terminal");
    else
        protocol = QStringLiteral("SFTP File Transfer");
    RemoteSessionDialog::open(this, QStringLiteral("Desk ") + target, target, protocol, std::nullopt, false, false);
}

void DesktopsSection::_copyDeskId()
{
    // The grouped form, exactly as shown.
    QGuiApplication::clipboard()->setText(_displayDeskId);
    Notice notice;
    notice.text = QStringLiteral("Marlox Desk ID copied!");
    NoticeHost::show(this, notice);
}

bool DesktopsSection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _cardsArea && event->type() == QEvent::Resize)
        _updateCardLayout();
    return QWidget::eventFilter(watched, event);
}

void DesktopsSection::_updateCardLayout()
{
    const auto direction = _cardsArea->width() >= sideBySideWidth ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (_cardsLayout->direction() != direction)
        _cardsLayout->setDirection(direction);
}

void DesktopsSection::_refresh()
{
    if (QAbstractButton *selected = _protocolGroup->button(_selectedProtocol); selected && !selected->isChecked())
        selected->setChecked(true);
    for (QAbstractButton *button : std::as_const(_protocolButtons))
        button->update();
}

void DesktopsSection::_showQrShareDialog() {}

void DesktopsSection::_showImportQrDialog() {}

void DesktopsSection::_showUnattendedAccessDialog() {}

void DesktopsSection::_shareQrLink() {}

void DesktopsSection::_downloadQrCode() {}
