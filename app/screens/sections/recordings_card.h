#pragma once

#include "app_export.h"
#include "models/session_records.h"
#include "widgets/card.h"

#include <QList>

// The history of the Sessions section: one card with a row per recording (camera icon, title, the line
// with target, duration, size and date) and the play and export buttons. It only shows the recordings and
// reports the presses by the recording's position.
class MARLOX_APP_EXPORT RecordingsCard : public Card {
    Q_OBJECT

public:
    explicit RecordingsCard(const QList<Recording> &recordings, QWidget *parent = nullptr);

signals:
    void playRequested(int index);
    void exportRequested(int index);

private:
    QWidget *_buildRow(int index, const Recording &recording);
};
