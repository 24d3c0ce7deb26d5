#pragma once

#include "app_export.h"
#include "models/session_records.h"

#include <QList>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QTabBar;
class QVBoxLayout;
class ActiveSessionCard;
class EmptyState;
class RecordingsCard;

// The Sessions section: two sub-tabs, the remote sessions active now and the history of recorded ones.
// Both lists are sample data of the section. Disconnecting removes a session for the rest of the run;
// playing and exporting only say so. "Switch to Window" opens the remote session dialog, the section's
// one way to the signaling service.
class MARLOX_APP_EXPORT SessionsSection : public QWidget {
    Q_OBJECT

public:
    explicit SessionsSection(QWidget *parent = nullptr);

    int selectedTab() const { return _selectedTab; }
    const QList<ActiveSession> &activeSessions() const { return _activeSessions; }
    // The width the page gives its content.
    int availableWidth() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *_buildHeader();
    QWidget *_buildActivePage();
    void _buildSubTab(int index, const QString &label);
    void _switchToWindow(const ActiveSession &session);
    void _disconnect(const ActiveSession &session);
    void _play(int index);
    void _export(int index);
    void _updateLayout();
    void _refresh();

    int _selectedTab = 0;
    QList<ActiveSession> _activeSessions;
    const QList<Recording> _recordings;

    QScrollArea *_scroll = nullptr;
    QBoxLayout *_headerLayout = nullptr;
    QWidget *_headerTexts = nullptr;
    QWidget *_tabBox = nullptr;
    QTabBar *_tabs = nullptr;
    QWidget *_activePage = nullptr;
    QVBoxLayout *_cardsLayout = nullptr;
    QList<ActiveSessionCard *> _cards;
    EmptyState *_emptyState = nullptr;
    RecordingsCard *_recordingsCard = nullptr;
};
