#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Records the signaling service's "[Signal] " debug lines (or those of another prefix, "[Media]") while it
// lives; other messages pass on to the handler that was installed before.
class LogCapture {
public:
    explicit LogCapture(const QString &prefix = QStringLiteral("[Signal]"))
    {
        s_prefix = prefix;
        s_lines.clear();
        s_previous = qInstallMessageHandler(&LogCapture::handle);
    }
    ~LogCapture() { qInstallMessageHandler(s_previous); }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QStringList lines() const { return s_lines; }
    void clear() { s_lines.clear(); }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.startsWith(s_prefix))
            s_lines.append(message);
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QString s_prefix;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};
