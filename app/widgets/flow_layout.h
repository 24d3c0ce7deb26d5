#pragma once

#include "app_export.h"

#include <QLayout>
#include <QList>

// Lays its items out in rows, left to right, starting a new row when the width runs out.
class MARLOX_APP_EXPORT FlowLayout : public QLayout {
public:
    FlowLayout(QWidget *parent, int horizontalSpacing, int verticalSpacing);
    ~FlowLayout() override;

    // Items lower than their row are centred in it instead of sitting at its top.
    void setCentreRows(bool centre) { _centreRows = centre; }

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int _arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> _items;
    int _hSpacing;
    int _vSpacing;
    bool _centreRows = false;
};
