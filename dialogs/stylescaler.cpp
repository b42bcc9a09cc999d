#include "stylescaler.h"

#include <QFile>
#include <QRegularExpression>

QString StyleScaler::scaleLine(const QString& line, double scale)
{
    static const QRegularExpression pixelLength(QStringLiteral("[0-9]{1,4}px"));
    static const QString unit = QStringLiteral("px");

    QString result = line;
    int from = 0;
    for (;;) {
        const QRegularExpressionMatch match = pixelLength.match(result, from);
        if (!match.hasMatch())
            break;
        const int start = match.capturedStart();
        const int unitAt = result.indexOf(unit, start);
        const int length = result.midRef(start, unitAt - start).toInt();
        // Truncated on purpose: a 1px hairline must stay 1px at 1.25 or 1.5.
        const QString scaled = QString::number(static_cast<qint64>(length * scale));
        result.replace(start, unitAt - start, scaled);
        from = start + scaled.size() + unit.size();
    }
    return result;
}

QString StyleScaler::loadSheet(const QString& path, double scale)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    if (scale == 1.0)
        return QString::fromUtf8(file.readAll());

    QString sheet;
    while (!file.atEnd())
        sheet += scaleLine(QString::fromUtf8(file.readLine()), scale);
    return sheet;
}
