#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class DataMgr;

// The program's phrase jobs for administrators who roll a library out to many machines:
//
//   Polyvane --export-phrases FILE
//   Polyvane --import-phrases FILE [--replace]
//
// The format follows the file's extension (.json or .csv); an import merges unless
// --replace is given. No window is shown. When the program already runs for this user, the
// job is handed to it through the single-instance connection, so that its next save does not
// overwrite the result; otherwise it is done here on the saved library.
class PhraseCommand
{
public:
    enum Operation { NoOperation, Export, Import };

    struct Request
    {
        Operation operation = NoOperation;
        QString path;
        bool replace = false;
    };

    // Exit codes of run().
    enum ExitCode { Success = 0, Failed = 1, Usage = 2 };

    // Whether the raw arguments ask for a phrase job (checked before any application object
    // exists).
    static bool wanted(int argc, char** argv);
    // The job the arguments ask for; NoOperation with `error` set when they are wrong.
    static Request parse(const QStringList& arguments, QString* error);

    // One line each way on the single-instance connection.
    static QByteArray encodeRequest(const Request& request);
    static bool decodeRequest(const QByteArray& line, Request* request);
    static QByteArray encodeReply(bool ok, const QString& message);
    static bool decodeReply(const QByteArray& line, bool* ok, QString* message);

    // Does the job on `data` (and the store behind it); `message` is the one-line outcome.
    static bool perform(const Request& request, DataMgr& data, QString* message);

    // The whole command-line run: parses, hands over or works here, writes the outcome
    // (stdout on success, stderr otherwise) and returns the exit code. Makes its own
    // application object.
    static int run(int argc, char** argv);
};
