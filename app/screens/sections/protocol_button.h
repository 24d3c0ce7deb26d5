#pragma once

#include "app_export.h"
#include "widgets/painted_button.h"

struct SessionProtocol;

// One of the dial panel's kinds of session: icon and title on one line, the subtitle under them; filled
// blue when selected. A checkable button in an exclusive group, which screen readers hear as a radio button
// named by its title.
class MARLOX_APP_EXPORT ProtocolButton : public PaintedButton {
    Q_OBJECT

public:
    ProtocolButton(const SessionProtocol &protocol, QWidget *parent = nullptr);
    QSize sizeHint() const override;

    // Where the row is too narrow for three whole titles, each choice takes a line of its own with the
    // subtitle beside the title.
    // `subtitleLeft`: where the subtitles start on their lines, the same for every choice.
    void setOneLine(bool oneLine, int subtitleLeft = 0);
    // Where a subtitle would start on its line after this title in its chosen (bold) face.
    int subtitleLeftAfterTitle() const;
    // The narrowest width at which the title (and the subtitle under it) show whole, side by side.
    int widthForWholeTitle() const;
    // Whether the title is shown whole at the present size.
    bool showsWholeTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont _titleFont() const;
    int _textLeft() const;

    QString _icon;
    QString _subtitle;
    bool _oneLine = false;
    int _subtitleLeft = 0;
};
