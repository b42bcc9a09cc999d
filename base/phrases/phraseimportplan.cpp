#include "phraseimportplan.h"

#include <QHash>
#include <QSet>

namespace {

// Phrases compared by their texts; the separator cannot occur in either (no text holds NUL).
QString phraseKey(const PhraseBookEntry& entry)
{
    return entry.title + QChar(0) + entry.content;
}

} // namespace

PhraseImportPlan PhraseImportPlan::make(const PhraseBook& current, const PhraseBook& incoming,
                                        Mode mode, int cutFields)
{
    PhraseImportPlan plan;
    plan.mode = mode;
    plan.cutFields = cutFields;
    if (mode == Replace) {
        plan.result = incoming;
        plan.categoriesAdded = incoming.categories.size();
        plan.phrasesAdded = incoming.phraseCount();
        plan.categoriesRemoved = current.categories.size();
        plan.phrasesRemoved = current.phraseCount();
        return plan;
    }

    plan.result = current;
    // The first category of a name is the one merged into, as the user sees it first.
    QHash<QString, int> categoryOfName;
    QVector<QSet<QString>> held(current.categories.size());
    for (int k = 0; k < current.categories.size(); ++k) {
        const PhraseBookCategory& category = current.categories.at(k);
        if (!categoryOfName.contains(category.title))
            categoryOfName.insert(category.title, k);
        for (const PhraseBookEntry& entry : category.phrases)
            held[k].insert(phraseKey(entry));
    }
    for (const PhraseBookCategory& category : incoming.categories) {
        const auto found = categoryOfName.constFind(category.title);
        if (found == categoryOfName.constEnd()) {
            plan.result.categories.append(category);
            ++plan.categoriesAdded;
            plan.phrasesAdded += category.phrases.size();
            continue;
        }
        ++plan.categoriesMerged;
        PhraseBookCategory& target = plan.result.categories[found.value()];
        const QSet<QString>& already = held.at(found.value());
        for (const PhraseBookEntry& entry : category.phrases) {
            if (already.contains(phraseKey(entry))) {
                ++plan.phrasesSkipped;
                continue;
            }
            target.phrases.append(entry);
            ++plan.phrasesAdded;
        }
    }
    return plan;
}

QString PhraseImportPlan::preview() const
{
    QString text;
    if (mode == Replace) {
        text = QStringLiteral(
                   "将以 %1 个分类、%2 条话术替换当前的 %3 个分类、%4 条话术（替换前自动备份）")
                   .arg(categoriesAdded)
                   .arg(phrasesAdded)
                   .arg(categoriesRemoved)
                   .arg(phrasesRemoved);
    } else {
        text = QStringLiteral("将新增 %1 个分类、%2 条话术，并入同名分类 %3 个，跳过相同话术 %4 条")
                   .arg(categoriesAdded)
                   .arg(phrasesAdded)
                   .arg(categoriesMerged)
                   .arg(phrasesSkipped);
    }
    if (cutFields > 0)
        text += QStringLiteral("；%1 处过长的标题或内容将被截断").arg(cutFields);
    return text;
}

QString PhraseImportPlan::summary() const
{
    QString text;
    if (mode == Replace) {
        text =
            QStringLiteral("已替换为 %1 个分类、%2 条话术").arg(categoriesAdded).arg(phrasesAdded);
    } else {
        text = QStringLiteral("已新增 %1 个分类、%2 条话术，并入同名分类 %3 个，跳过相同话术 %4 条")
                   .arg(categoriesAdded)
                   .arg(phrasesAdded)
                   .arg(categoriesMerged)
                   .arg(phrasesSkipped);
    }
    if (cutFields > 0)
        text += QStringLiteral("；%1 处过长的标题或内容已截断").arg(cutFields);
    return text;
}
