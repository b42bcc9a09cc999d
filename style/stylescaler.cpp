#include "stylescaler.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <atomic>
#include <mutex>

namespace {
std::mutex g_scaleMutex;
std::atomic<bool> g_scaleKnown{false};
double g_scale = 1.0;
} // namespace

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

double StyleScaler::screenScale()
{
    if (g_scaleKnown.load(std::memory_order_acquire))
        return g_scale;
    std::lock_guard<std::mutex> lock(g_scaleMutex);
    if (g_scaleKnown.load(std::memory_order_relaxed))
        return g_scale;
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 1.0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const double dpi = screen->logicalDotsPerInch();
    g_scale = dpi > 0.0 ? dpi / 96.0 : 1.0;
    g_scaleKnown.store(true, std::memory_order_release);
    return g_scale;
}

double dpiScale()
{
    return StyleScaler::screenScale();
}
