#pragma once

#include "core_export.h"
#include "rules/terminal_commands.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QStringList>

#include <deque>

// The console buffer as a list model: one row per line, only ever appended to or replaced as a whole,
// without a limit. The lines are kept as UTF-8 in large shared blocks rather than one string each, so a
// million lines cost about a third of the memory and no allocation per line; a view asks only for the
// lines it shows.
class MARLOX_CORE_EXPORT ConsoleModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The line's colour family (a TerminalCommands::LineTone), for the view.
    static constexpr int ToneRole = Qt::UserRole + 1;

    explicit ConsoleModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    qsizetype lineCount() const { return qsizetype(_lines.size()); }
    QString line(qsizetype row) const;
    // Every line, in order (for a short console; a long one is read line by line).
    QStringList lines() const;

    // Adds the lines at the end, as one insertion.
    void append(const QStringList &lines);
    // Replaces every line, as one reset.
    void replaceAll(const QStringList &lines);
    // A command's change, as one insertion or one reset.
    void apply(const TerminalCommands::ConsoleChange &change);

private:
    struct LineRef {
        quint32 block;
        quint32 offset;
        quint32 size;
    };
    void _store(const QString &line);

    std::deque<LineRef> _lines; // grows without moving what it holds
    QList<QByteArray> _blocks;  // each filled up to its capacity, never reallocated
};
