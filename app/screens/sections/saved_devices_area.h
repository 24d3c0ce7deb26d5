#pragma once

#include "app_export.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class CardGridLayout;
class EmptyState;
class IconButton;
class QActionGroup;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class SavedDeviceCard;
struct SavedDevice;

// The lower half of the Connect section: the saved devices with their header (search, sort menu and the
// list/grid switch), shown as cards in one, two or four columns, and the favourites that star them. Its state
// lives in memory only and survives section switches with the section. Every dialing action of a card goes
// to the section through connectRequested.
class MARLOX_APP_EXPORT SavedDevicesArea : public QWidget {
    Q_OBJECT

public:
    explicit SavedDevicesArea(QWidget *parent = nullptr);

    // Adds a name to the favourites (nothing changes when it is there already); a card of exactly that
    // name is starred.
    void addFavorite(const QString &name);
    QStringList favorites() const { return _favorites; }

signals:
    void connectRequested(const QString &target, const QString &protocol);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_buildHeader();
    SavedDeviceCard *_buildDeviceCard(const SavedDevice &device);
    void _setSortBy(const QString &sortBy);
    void _setGridView(bool grid);
    void _updateHeaderLayout();
    void _refresh();

    QLineEdit *_searchController = nullptr;
    QString _searchQuery;
    QString _sortBy;
    bool _isGridView = true;
    QStringList _favorites;
    std::optional<bool> _shownGridView; // the mode the view switch shows

    QWidget *_header = nullptr;
    QWidget *_titles = nullptr;
    QWidget *_controls = nullptr;
    QBoxLayout *_headerLayout = nullptr;
    QPushButton *_sortButton = nullptr;
    QMenu *_sortMenu = nullptr;
    QActionGroup *_sortChoices = nullptr;
    IconButton *_listButton = nullptr;
    IconButton *_gridButton = nullptr;
    QWidget *_devices = nullptr;
    CardGridLayout *_grid = nullptr;
    EmptyState *_emptyState = nullptr;
    QList<SavedDeviceCard *> _cards; // in table order
};
