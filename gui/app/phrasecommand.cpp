#include "phrasecommand.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>

#include <cstdio>
#include <cstring>

#include "gui/app/singleapplication.h"
#include "gui/app/singleapplication_p.h"
#include "base/phrases/datamgr.h"
#include "base/phrases/phraseexchange.h"
#include "base/phrases/phrasetransfer.h"

namespace {

const char ExportOption[] = "--export-phrases";
const char ImportOption[] = "--import-phrases";
const char ReplaceOption[] = "--replace";
const QString JobName = QStringLiteral("phrases");

// How long to try the running program's connection; one that is not there fails at once.
constexpr int ConnectTimeoutMs = 500;
// A job on a large library with its backup takes a moment; a program that does not answer
// in this time is taken as hung.
constexpr int ReplyTimeoutMs = 120 * 1000;

void printLine(FILE* stream, const QString& text)
{
    // One line, whatever the message holds.
    QByteArray line = text.toUtf8();
    line.replace('\n', ' ');
    line.append('\n');
    std::fwrite(line.constData(), 1, size_t(line.size()), stream);
    std::fflush(stream);
}

} // namespace

bool PhraseCommand::wanted(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], ExportOption) || !std::strcmp(argv[i], ImportOption))
            return true;
    }
    return false;
}

PhraseCommand::Request PhraseCommand::parse(const QStringList& arguments, QString* error)
{
    Request request;
    bool replace = false;
    int jobs = 0;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        const bool isExport = argument == QLatin1String(ExportOption);
        if (isExport || argument == QLatin1String(ImportOption)) {
            ++jobs;
            if (i + 1 >= arguments.size() || arguments.at(i + 1).startsWith(QLatin1String("--"))) {
                *error = QStringLiteral("%1 需要一个文件名").arg(argument);
                return Request();
            }
            request.operation = isExport ? Export : Import;
            request.path = arguments.at(++i);
        } else if (argument == QLatin1String(ReplaceOption)) {
            replace = true;
        }
    }
    if (jobs != 1) {
        *error = QStringLiteral("只能给出一个 --export-phrases 或 --import-phrases");
        return Request();
    }
    if (replace && request.operation != Import) {
        *error = QStringLiteral("--replace 只用于 --import-phrases");
        return Request();
    }
    if (PhraseExchange::formatOf(request.path) == PhraseExchange::UnknownFormat) {
        *error = QStringLiteral("文件名须以 .json 或 .csv 结尾：%1").arg(request.path);
        return Request();
    }
    request.replace = replace;
    return request;
}

QByteArray PhraseCommand::encodeRequest(const Request& request)
{
    const QJsonObject object{{QStringLiteral("job"), JobName},
                             {QStringLiteral("operation"), request.operation == Export
                                                               ? QStringLiteral("export")
                                                               : QStringLiteral("import")},
                             {QStringLiteral("path"), request.path},
                             {QStringLiteral("replace"), request.replace}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool PhraseCommand::decodeRequest(const QByteArray& line, Request* request)
{
    const QJsonDocument document = QJsonDocument::fromJson(line.trimmed());
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("job")).toString() != JobName)
        return false;
    const QString operation = object.value(QStringLiteral("operation")).toString();
    const QJsonValue path = object.value(QStringLiteral("path"));
    const QJsonValue replace = object.value(QStringLiteral("replace"));
    if ((operation != QLatin1String("export") && operation != QLatin1String("import")) ||
        !path.isString() || path.toString().isEmpty() || !replace.isBool())
        return false;
    request->operation = operation == QLatin1String("export") ? Export : Import;
    request->path = path.toString();
    request->replace = replace.toBool() && request->operation == Import;
    return true;
}

QByteArray PhraseCommand::encodeReply(bool ok, const QString& message)
{
    const QJsonObject object{{QStringLiteral("ok"), ok}, {QStringLiteral("message"), message}};
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

bool PhraseCommand::decodeReply(const QByteArray& line, bool* ok, QString* message)
{
    const QJsonObject object = QJsonDocument::fromJson(line.trimmed()).object();
    const QJsonValue okValue = object.value(QStringLiteral("ok"));
    const QJsonValue messageValue = object.value(QStringLiteral("message"));
    if (!okValue.isBool() || !messageValue.isString())
        return false;
    *ok = okValue.toBool();
    *message = messageValue.toString();
    return true;
}

bool PhraseCommand::perform(const Request& request, DataMgr& data, QString* message)
{
    PhraseTransfer transfer(data);
    if (request.operation == Export) {
        if (!transfer.exportTo(request.path, message))
            return false;
        const PhraseBook book = PhraseBook::fromData(data);
        *message = QStringLiteral("已导出 %1 个分类、%2 条话术")
                       .arg(book.categories.size())
                       .arg(book.phraseCount());
        return true;
    }
    if (request.operation != Import) {
        *message = QStringLiteral("没有要做的事");
        return false;
    }
    PhraseImportPlan done;
    if (!transfer.importFile(request.path,
                             request.replace ? PhraseImportPlan::Replace : PhraseImportPlan::Merge,
                             &done, message))
        return false;
    *message = done.summary();
    return true;
}

int PhraseCommand::run(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString error;
    Request request = parse(app.arguments(), &error);
    if (request.operation == NoOperation) {
        printLine(stderr, error);
        return Usage;
    }
    // The running program has a working folder of its own.
    request.path = QFileInfo(request.path).absoluteFilePath();

    // Through the guard's own connection code, as a copy that announces itself and stays.
    SingleApplicationPrivate guard(nullptr, SingleApplication::User, ConnectTimeoutMs);
    guard.genBlockServerName();
    if (guard.connectToPrimary(ConnectTimeoutMs, SingleApplicationPrivate::SecondaryInstance)) {
        QLocalSocket* socket = guard.m_socket;
        socket->write(encodeRequest(request));
        socket->flush();
        QByteArray reply;
        QElapsedTimer time;
        time.start();
        while (!reply.contains('\n') && socket->state() == QLocalSocket::ConnectedState &&
               time.elapsed() < ReplyTimeoutMs) {
            if (socket->waitForReadyRead(int(ReplyTimeoutMs - time.elapsed())))
                reply += socket->readAll();
        }
        reply += socket->readAll();
        bool ok = false;
        QString message;
        if (!decodeReply(reply.left(reply.indexOf('\n') + 1), &ok, &message)) {
            printLine(stderr, QStringLiteral("正在运行的 Polyvane 没有回应，话术未做改动"));
            return Failed;
        }
        printLine(ok ? stdout : stderr, message);
        return ok ? Success : Failed;
    }

    QString message;
    const bool ok = perform(request, *DataMgr::instance(), &message);
    printLine(ok ? stdout : stderr, message);
    return ok ? Success : Failed;
}
