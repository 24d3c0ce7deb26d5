#pragma once

#include "app_export.h"
#include "models/device_model.h"

#include <QList>
#include <QWidget>

class QAbstractButton;
class QBoxLayout;
class QButtonGroup;
class QLineEdit;
class QScrollArea;
class DeviceCard;

// The Devices section: the managed computers as a grid of cards that a chip narrows to one OS family and
// a search box to a name or an address, each card with three ways to open a session; and the dialog that
// explains QR pairing. The list comes from the shell and is only read. The section never talks to the
// signaling service itself: each card action opens the remote session dialog, which places the call.
class MARLOX_APP_EXPORT DevicesSection : public QWidget {
    Q_OBJECT

public:
    explicit DevicesSection(const QList<ManagedDevice> &devices, QWidget *parent = nullptr);

    QString selectedFilter() const { return _selectedFilter; }
    QString searchQuery() const { return _searchQuery; }
    // The width the page gives its content.
    int availableWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildFilterRow();
    QAbstractButton *_buildFilterChip(const QString &key, const QString &label);
    QWidget *_buildSearchBox();
    QWidget *_buildGrid();
    void _showAddDeviceModal();
    void _openSession(const ManagedDevice &device, const QString &protocol);
    void _updateLayout();
    void _refresh();

    const QList<ManagedDevice> _devices;
    QString _selectedFilter = QStringLiteral("ALL");
    QString _searchQuery;

    QScrollArea *_scroll = nullptr;
    QWidget *_header = nullptr;
    QBoxLayout *_headerLayout = nullptr;
    QWidget *_headerTexts = nullptr;
    QWidget *_addButton = nullptr;
    QWidget *_filterRow = nullptr;
    QBoxLayout *_filterLayout = nullptr;
    QWidget *_chipsRow = nullptr;
    QButtonGroup *_chipGroup = nullptr;
    QList<QAbstractButton *> _chips;
    QLineEdit *_searchField = nullptr;
    QList<DeviceCard *> _cards;
};
