#pragma once

#include "app_export.h"
#include "rules/terminal_commands.h"

#include <QAbstractItemView>

// The console's lines: one row per line of the buffer, in monospace, coloured by the console's line rule.
// It lays out and paints only the lines on screen, so a buffer of a million lines costs no more to show
// or to append to than a short one. Lines are not wrapped: a long line scrolls sideways. Lines can be
// selected with the mouse or the keyboard and copied (Ctrl+C, or the context menu) as plain text; screen
// readers meet a list whose items are the lines.
class MARLOX_APP_EXPORT ConsoleView : public QAbstractItemView {
    Q_OBJECT

public:
    explicit ConsoleView(QWidget *parent = nullptr);

    static constexpr int fontPixelSize = 12;
    static constexpr qreal lineSpacing = 1.4; // the line height, in font sizes
    static constexpr QMargins padding = {14, 10, 14, 10};
    static QColor toneColour(TerminalCommands::LineTone tone);

    int lineHeight() const { return _lineHeight; }
    // The selected lines, top to bottom, one per line; the current line when none is selected.
    QString selectedText() const;
    void copySelection();
    // True when the last line is in view (the view is scrolled to its end).
    bool isAtEnd() const;
    // A counter that changes whenever the lines are replaced, so that a line's accessible item knows
    // that its row now holds another line.
    quint64 generation() const { return _generation; }

    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QRect visualRect(const QModelIndex &index) const override;
    // Typing in the console does not jump between lines (it would read the whole buffer per key).
    void keyboardSearch(const QString &) override {}

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &) const override { return false; }
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void updateGeometries() override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void reset() override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int _rowCount() const;
    int _rowAt(int viewportY) const;
    int _rowTop(int row) const; // in the viewport
    // Widens the content to the widest of these lines.
    void _measure(int first, int last);

    int _lineHeight = 17;
    int _ascent = 12;
    qreal _charWidth = 7; // of every Latin-1 character in the monospace face
    int _contentWidth = 0;
    quint64 _generation = 0;
};
