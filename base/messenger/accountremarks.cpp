#include "accountremarks.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <bg/bridge.h>
#include <bg/interface.h>
#include <bg/services.h>

namespace {

constexpr char kStoreKey[] = "accountRemarks";

bg::Store* store()
{
    return bg::CD ? bg::CD->store : nullptr;
}

} // namespace

AccountRemarks::AccountRemarks()
{
    bg::Store* s = store();
    std::string stored;
    if (!s || !s->read(kStoreKey, &stored))
        return;
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(stored)).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString text = it.value().toString();
        // A hand-edited store may hold anything: only what could have been entered counts.
        if (!it.key().isEmpty() && !text.isEmpty() && isValid(text))
            m_remarks.insert(it.key(), text);
    }
}

QString AccountRemarks::remark(const QString& accountId) const
{
    return m_remarks.value(accountId);
}

bool AccountRemarks::isValid(const QString& text)
{
    return text.toUcs4().size() <= MaxLength && !text.contains(QLatin1Char('\n')) &&
           !text.contains(QLatin1Char('\r'));
}

bool AccountRemarks::setRemark(const QString& accountId, const QString& text)
{
    const QString remark = text.trimmed();
    if (accountId.isEmpty() || !isValid(remark))
        return false;
    QHash<QString, QString> next = m_remarks;
    if (remark.isEmpty())
        next.remove(accountId);
    else
        next.insert(accountId, remark);
    if (next == m_remarks)
        return true;
    if (!save(next))
        return false;
    m_remarks = next;
    return true;
}

bool AccountRemarks::save(const QHash<QString, QString>& remarks) const
{
    bg::Store* s = store();
    if (!s)
        return false;
    QJsonObject object;
    for (auto it = remarks.begin(); it != remarks.end(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return s->write(kStoreKey, json.toStdString()) && s->commit();
}
