#pragma once

#include "app_export.h"
#include "widgets/card.h"

struct SavedDevice;
class IconView;
class QPushButton;

// One saved device of the Connect section: its icon and name, a star while it is a favourite, a "more"
// button, the green status line, its address and tags, and the Connect, SSH and Files actions (widths
// 5 : 4 : 4). Built once per record; the section only moves, shows, hides and stars it.
class MARLOX_APP_EXPORT SavedDeviceCard : public Card {
    Q_OBJECT

public:
    SavedDeviceCard(const SavedDevice &device, QWidget *parent = nullptr);

    QString name() const { return _name; }
    void setFavorite(bool favorite);
    bool isFavorite() const;

signals:
    // A dialing action: the target (name or address) and the protocol label to send.
    void connectRequested(const QString &target, const QString &protocol);
    void optionsRequested(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *_buildAction(const QString &text, const QString &action, const QString &icon);
    // Shows an action's icon while the label still fits whole beside it.
    void _fitIcon(QPushButton *button);

    QString _name;
    IconView *_star;
};
