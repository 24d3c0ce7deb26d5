/*
 * Stores console lines as UTF-8 in blocks and hands them to views as list rows. _store() copies a
 * line into the last block and records its block, offset and size, from which line() rebuilds the
 * string on demand. append() and replaceAll() wrap _store() in the model's insert or reset
 * signals, and apply() picks between them.
 */
#include "console_model.h"

namespace {

// Lines are packed into blocks of this size; a longer line gets a block of its own.
constexpr qsizetype blockSize = 256 * 1024;

} // namespace

ConsoleModel::ConsoleModel(QObject *parent)
    : QAbstractListModel(parent)
{}

int ConsoleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_lines.size());
}

QVariant ConsoleModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(_lines.size()))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return line(index.row());
    case ToneRole:
        return int(TerminalCommands::lineTone(line(index.row())));
    default:
        return {};
    }
}

QString ConsoleModel::line(qsizetype row) const
{
    const LineRef &ref = _lines[size_t(row)];
    return QString::fromUtf8(_blocks[ref.block].constData() + ref.offset, ref.size);
}

QStringList ConsoleModel::lines() const
{
    QStringList all;
    all.reserve(lineCount());
    for (qsizetype row = 0; row < lineCount(); ++row)
        all << line(row);
    return all;
}

void ConsoleModel::_store(const QString &line)
{
    const QByteArray utf8 = line.toUtf8();
    const qsizetype size = utf8.size();
    // A line is never split. With 44 bytes free in the last block, a 60-byte line opens a new
    // block and the 44 stay unused.
    if (_blocks.isEmpty() || _blocks.constLast().capacity() - _blocks.constLast().size() < size) {
        QByteArray block;
        block.reserve(qMax(blockSize, size));
        _blocks.append(block);
    }
    QByteArray &block = _blocks.last();
    // Within the reserved capacity: appending never moves the block.
    _lines.push_back({quint32(_blocks.size() - 1), quint32(block.size()), quint32(size)});
    block.append(utf8);
}

void ConsoleModel::append(const QStringList &lines)
{
    if (lines.isEmpty())
        return;
    const int first = int(_lines.size());
    // The last row is inclusive: 3 lines after 10 rows are rows 10 to 12. An empty list would end
    // before it starts, hence the return above.
    beginInsertRows(QModelIndex(), first, first + int(lines.size()) - 1);
    for (const QString &line : lines)
        _store(line);
    endInsertRows();
}

void ConsoleModel::replaceAll(const QStringList &lines)
{
    beginResetModel();
    _lines.clear();
    _blocks.clear();
    for (const QString &line : lines)
        _store(line);
    endResetModel();
}

void ConsoleModel::apply(const TerminalCommands::ConsoleChange &change)
{
    if (change.replacesAll)
        replaceAll(change.lines);
    else
        append(change.lines);
}
