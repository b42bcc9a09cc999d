#include "teamconflict.h"

#include <QHash>
#include <QSet>

namespace {

// The phrases of a library by category title, compared by title and content.
using Phrases = QHash<QString, QVector<PhraseBookEntry>>;

Phrases byCategory(const PhraseBook& book)
{
    Phrases phrases;
    for (const PhraseBookCategory& category : book.categories)
        phrases[category.title] += category.phrases;
    return phrases;
}

bool holds(const QVector<PhraseBookEntry>& phrases, const PhraseBookEntry& entry)
{
    return phrases.contains(entry);
}

bool holdsTitle(const QVector<PhraseBookEntry>& phrases, const QString& title)
{
    for (const PhraseBookEntry& entry : phrases) {
        if (entry.title == title)
            return true;
    }
    return false;
}

} // namespace

QStringList TeamConflict::changes(int limit) const
{
    QStringList lines;
    if (!theirsExists) {
        lines << QStringLiteral("同事删除了团队话术文件");
        return lines;
    }
    const Phrases before = byCategory(base);
    const Phrases after = byCategory(theirs);
    QSet<QString> seen;
    const auto add = [&lines](const QString& line) { lines << line; };
    for (const PhraseBookCategory& category : theirs.categories) {
        if (seen.contains(category.title))
            continue;
        seen.insert(category.title);
        if (!before.contains(category.title)) {
            add(QStringLiteral("新增分类「%1」（%2 条话术）")
                    .arg(category.title)
                    .arg(after.value(category.title).size()));
            continue;
        }
        const QVector<PhraseBookEntry>& old = before.value(category.title);
        const QVector<PhraseBookEntry>& now = after.value(category.title);
        for (const PhraseBookEntry& entry : now) {
            if (holds(old, entry))
                continue;
            add(holdsTitle(old, entry.title)
                    ? QStringLiteral("「%1」中修改了话术「%2」").arg(category.title, entry.title)
                    : QStringLiteral("「%1」中新增话术「%2」").arg(category.title, entry.title));
        }
        for (const PhraseBookEntry& entry : old) {
            if (!holds(now, entry) && !holdsTitle(now, entry.title))
                add(QStringLiteral("「%1」中删除了话术「%2」").arg(category.title, entry.title));
        }
    }
    for (const PhraseBookCategory& category : base.categories) {
        if (!after.contains(category.title) && !seen.contains(category.title)) {
            seen.insert(category.title);
            add(QStringLiteral("删除了分类「%1」").arg(category.title));
        }
    }
    if (lines.isEmpty())
        lines << QStringLiteral("同事只调整了顺序");
    if (limit > 0 && lines.size() > limit) {
        const int rest = lines.size() - limit;
        lines = lines.mid(0, limit);
        lines << QStringLiteral("……另有 %1 处变化").arg(rest);
    }
    return lines;
}

PhraseBook TeamConflict::myAdditions() const
{
    const Phrases before = byCategory(base);
    PhraseBook additions;
    for (const PhraseBookCategory& category : mine.categories) {
        const bool known = before.contains(category.title);
        PhraseBookCategory added{category.title, {}};
        for (const PhraseBookEntry& entry : category.phrases) {
            if (!known || !holds(before.value(category.title), entry))
                added.phrases.append(entry);
        }
        // A category of one's own that is new arrives even when it is empty.
        if (!known || !added.phrases.isEmpty())
            additions.categories.append(added);
    }
    return additions;
}

PhraseImportPlan TeamConflict::mergePlan() const
{
    return PhraseImportPlan::make(theirs, myAdditions(), PhraseImportPlan::Merge);
}
