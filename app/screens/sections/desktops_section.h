#pragma once

#include "app_export.h"

#include <QList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class FittedLabel;
class QLineEdit;
class QrView;
class QScrollArea;
class SavedDevicesArea;

// The Connect section: this desk's own ID with the means to share it (copy, QR code, link), the dial panel
// from which the user calls another desk, and the saved devices below it. It never talks to the signaling
// service: every dialing action ends in _handleConnect, which opens the remote session dialog, and that
// dialog places the call. The page assembles its parts; the dialogs and the saved devices have their own.
class MARLOX_APP_EXPORT DesktopsSection : public QWidget {
    Q_OBJECT

public:
    explicit DesktopsSection(const QString &displayDeskId, QWidget *parent = nullptr);

    // The own desk ID in its grouped display form ("824 631 908").
    void setDisplayDeskId(const QString &displayDeskId);
    QString displayDeskId() const { return _displayDeskId; }

    // The card row stands side by side from this available width on, stacked below it.
    static constexpr int sideBySideWidth = 750;
    // The width the page gives its content.
    int availableWidth() const;

    // A link from outside named a desk: its grouped ID goes into the dial input, with a notice saying so.
    // Nothing is dialled; the user presses Connect.
    void showDeskFromLink(const QString &deskId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildHeroBand(QWidget *parent);
    QWidget *_buildFeatureBadge(QWidget *parent, const QString &icon, const QString &title, const QString &subtitle);
    QWidget *_buildIdCard();
    QWidget *_buildDialPanel();
    QAbstractButton *_buildProtocolButton(int index);

    void _handleConnect(std::optional<QString> overrideTarget = std::nullopt,
                        std::optional<QString> overrideType = std::nullopt);
    void _copyDeskId();
    void _saveToFavorites();
    // Puts the text on the system clipboard; false when it is not there afterwards.
    bool _writeClipboard(const QString &text);
    // The red notice of a failed clipboard or file write.
    void _showFailure(const QString &text);
    void _updateCardLayout();
    void _updateProtocolLayout();
    void _refresh();

    // The dialogs behind the QR, sharing and unattended-access controls.
    void _showQrShareDialog();
    void _showImportQrDialog();
    void _showUnattendedAccessDialog();
    void _shareQrLink();
    void _downloadQrCode();

    QString _digitsDeskId() const;

    QString _displayDeskId;
    int _selectedProtocol = 0;
    QLineEdit *_idController = nullptr;

    QScrollArea *_scroll = nullptr;
    QWidget *_cardsArea = nullptr;
    QWidget *_protocolRow = nullptr;
    QBoxLayout *_protocolLayout = nullptr;
    QBoxLayout *_cardsLayout = nullptr;
    FittedLabel *_deskIdLabel = nullptr;
    QrView *_qrThumbnail = nullptr;
    QButtonGroup *_protocolGroup = nullptr;
    QList<QAbstractButton *> _protocolButtons;
    SavedDevicesArea *_savedDevicesArea = nullptr;
};
