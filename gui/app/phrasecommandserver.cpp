#include "phrasecommandserver.h"

#include <QLocalSocket>

#include <bg/log.h>

#include "gui/app/phrasecommand.h"
#include "gui/app/singleapplication.h"
#include "base/phrases/datamgr.h"

PhraseCommandServer::PhraseCommandServer(SingleApplication* app, DataMgr* data)
    : QObject(app)
    , m_data(data)
{
    connect(app, &SingleApplication::receivedMessageOn, this, &PhraseCommandServer::onMessage);
}

void PhraseCommandServer::onMessage(QLocalSocket* connection, const QByteArray& bytes)
{
    if (!m_pending.contains(connection)) {
        // Forgotten with the connection, however it ends.
        connect(connection, &QObject::destroyed, this,
                [this, connection] { m_pending.remove(connection); });
        connect(connection, &QLocalSocket::disconnected, this,
                [this, connection] { m_pending.remove(connection); });
    }
    QByteArray& pending = m_pending[connection];
    pending += bytes;
    const int end = pending.indexOf('\n');
    if (end < 0) {
        if (pending.size() > MaxRequestBytes) {
            m_pending.remove(connection);
            connection->close();
        }
        return;
    }
    const QByteArray line = pending.left(end + 1);
    m_pending.remove(connection);

    PhraseCommand::Request request;
    bool ok = false;
    QString message;
    if (!PhraseCommand::decodeRequest(line, &request)) {
        message = QStringLiteral("无法识别的请求");
    } else {
        DataMgr* data = m_data ? m_data : DataMgr::instance();
        BG_LOGI("phrase %s asked from the command line",
                request.operation == PhraseCommand::Export ? "export" : "import");
        ok = PhraseCommand::perform(request, *data, &message);
        if (ok && request.operation == PhraseCommand::Import)
            emit libraryReplaced();
    }
    connection->write(PhraseCommand::encodeReply(ok, message));
    connection->flush();
}
